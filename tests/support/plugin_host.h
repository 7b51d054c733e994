#pragma once

// The stand-in host with the built plug-in loaded, and right-clicks driven
// through it with real input, one at a time: what the plug-in asked of the
// host, what reached the host's own window procedures, and which menu came up.

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "queue_spy.h"
#include "stand_in_host.h"
#include "text_forms.h"
#include "ui_driver.h"

namespace e2e {

// Runs on each WM_ENTERIDLE of the menu until it returns true: the moment to
// look at the open menu and to press keys.
using MenuScript = std::function<bool()>;

inline bool PressEscape() {
    host::PressKey(VK_ESCAPE);
    return true;
}

inline MenuScript Choose(const std::wstring& entry) {
    return [entry] {
        if (!host::ChooseMenuEntry(entry)) {
            ADD_FAILURE() << "no entry \"" << LowBytes(entry) << "\" in the menu";
            host::PressKey(VK_ESCAPE);
        }
        return true;
    };
}

// Records where the menu came up, then runs then: the menu opens upwards
// from its point, so the point is the bottom-left corner of its window.
inline MenuScript AtMenuPoint(POINT* pt, MenuScript then) {
    return [pt, then] {
        RECT rc = {};
        GetWindowRect(host::OpenMenuWindow(), &rc);
        *pt = {rc.left, rc.bottom};
        return then();
    };
}

// Gives the list the keyboard focus with that item focused, the selection
// left as it is.
inline void FocusItem(HWND list, int index) {
    LVITEMW item = {};
    item.state = LVIS_FOCUSED;
    item.stateMask = LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    SetFocus(list);
    host::PumpUntilQuiet(50, 2000);
}

enum class Press { Right, ShiftRight, Left };

// Each request for the text released exactly once, before anything else is
// asked of the host.
inline bool EachTextReleasedOnce(const std::vector<host::HostCall>& calls) {
    bool outstanding = false;
    for (const host::HostCall& call : calls) {
        if (call.function == "EDA_GetAttachPaths") {
            if (outstanding) return false;
            outstanding = true;
        } else if (call.function == "EDA_ReleaseEdmaxBuffer") {
            if (!outstanding) return false;
            outstanding = false;
        } else if (outstanding) {
            return false;
        }
    }
    return !outstanding;
}

// What one click came to.
struct ClickOutcome {
    std::vector<host::HostCall> calls;     // the plug-in's calls into the host, in order
    int menus = 0;                         // menu loops that the host's windows were told of
    HWND menuOwner = nullptr;              // the window told of the first one
    std::vector<host::MenuEntry> entries;  // of the first menu, as it was up
    bool hostSawClick = false;             // the button press reached a procedure of the host
    bool watchdogFired = false;            // a modal loop had to be ended from outside

    int Count(const std::string& function) const {
        int n = 0;
        for (const host::HostCall& call : calls) n += call.function == function;
        return n;
    }
    // The (list flag, second argument) of each EDA_GetAttachPaths, in order.
    std::vector<std::pair<int, int>> PathRequests() const {
        std::vector<std::pair<int, int>> args;
        for (const host::HostCall& call : calls) {
            if (call.function == "EDA_GetAttachPaths") args.push_back({call.arg1, call.arg2});
        }
        return args;
    }
    bool EachTextReleasedOnce() const { return e2e::EachTextReleasedOnce(calls); }
    bool HasEntry(const std::wstring& plain) const {
        for (const host::MenuEntry& entry : entries) {
            if (host::PlainText(entry.text) == plain) return true;
        }
        return false;
    }
};

const DWORD kModalLimitMs = 8000;

// One click from its input to the moment the host's queue is quiet again.
// While it lasts, a menu that comes up gets the script, and a watchdog ends
// any modal loop that outlives the time limit. The menu's loop goes idle
// once: a script that returns false runs again only if it does.
class ClickSession {
public:
    explicit ClickSession(MenuScript menu) : menu_(std::move(menu)) {
        host::ClearCalls();
        host::ClearMessages();
        host::SetMenuIdleHandler([this] { OnMenuIdle(); });
        watchdog_.reset(new host::ModalWatchdog(kModalLimitMs));
    }
    ~ClickSession() { Stop(); }
    ClickSession(const ClickSession&) = delete;
    ClickSession& operator=(const ClickSession&) = delete;

    ClickOutcome Finish() {
        host::PumpUntilQuiet(250, kModalLimitMs + 2000);
        Stop();
        outcome_.calls = host::Calls();
        for (const host::SeenMessage& seen : host::MainMessages()) {
            if (seen.msg != WM_ENTERMENULOOP) continue;
            if (outcome_.menus++ == 0) outcome_.menuOwner = seen.hwnd;
        }
        const UINT downs[] = {WM_RBUTTONDOWN, WM_LBUTTONDOWN};
        for (UINT down : downs) {
            outcome_.hostSawClick |= host::CountListMessages(down) > 0 || host::CountMainMessages(down) > 0;
        }
        return outcome_;
    }

private:
    void OnMenuIdle() {
        const HWND window = host::OpenMenuWindow();
        if (served_ == nullptr) {
            served_ = window;
            outcome_.entries = host::MenuEntries(host::OpenMenu());
        }
        if (window != served_) {
            host::PressKey(VK_ESCAPE);  // a second menu: counted, and closed
            return;
        }
        if (!done_) done_ = menu_();
    }
    void Stop() {
        if (!watchdog_) return;
        outcome_.watchdogFired = watchdog_->Fired();
        watchdog_.reset();
        host::SetMenuIdleHandler(nullptr);
    }

    MenuScript menu_;
    bool done_ = false;
    HWND served_ = nullptr;
    ClickOutcome outcome_;
    std::unique_ptr<host::ModalWatchdog> watchdog_;
};

inline void PressAt(POINT pt, Press press) {
    if (press == Press::Left) {
        host::LeftClick(pt);
    } else {
        host::RightClick(pt, press == Press::ShiftRight);
    }
}

// One click at pt, with menu run on the menu if one comes up.
inline ClickOutcome Click(POINT pt, MenuScript menu = PressEscape, Press press = Press::Right) {
    ClickSession session(std::move(menu));
    PressAt(pt, press);
    return session.Finish();
}

// Starts the host with its attachments and loads the plug-in; the host is
// stopped (and the plug-in unloaded) after each test.
class PluginHost : public testing::Test {
protected:
    static std::vector<std::wstring> Attachments() { return {L"alpha.txt", L"beta notes.txt", L"gamma.dat"}; }

    void SetUp() override {
        ASSERT_TRUE(host::Start(Attachments())) << "the stand-in host did not start";
        if (LoadsPlugin()) {
            ASSERT_NE(host::LoadPlugin(), nullptr) << "the plug-in DLL did not load";
        }
        host::PumpUntilQuiet(100, 2000);
        host::EmptyClipboardNow();
    }
    void TearDown() override { host::Stop(); }
    virtual bool LoadsPlugin() const { return true; }

    static HWND Main() { return host::GetWindows().main; }
    static HWND List() { return host::GetWindows().attachList; }
    static HWND TempList() { return host::GetWindows().tempAttachList; }
    static HWND Preview() { return host::GetWindows().preview; }

    // A point in the middle of a window.
    static POINT Middle(HWND hwnd) {
        RECT rc;
        GetWindowRect(hwnd, &rc);
        return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    // Read with the window's own character set: an ANSI window's procedure
    // read as Unicode is a handle of user32's, not the procedure.
    static WNDPROC CurrentMainProc() {
        return reinterpret_cast<WNDPROC>(IsWindowUnicode(Main()) ? GetWindowLongPtrW(Main(), GWLP_WNDPROC)
                                                                 : GetWindowLongPtrA(Main(), GWLP_WNDPROC));
    }
    // A right-click on a selected attachment, handled by the plug-in.
    static void ExpectTheMenu(const char* moment) {
        host::SelectItems(List(), {1});
        const ClickOutcome click = Click(host::ItemPoint(List(), 1));
        EXPECT_EQ(click.menus, 1) << moment;
        EXPECT_EQ(click.Count("EDA_GetAttachPaths"), 1) << moment;
        EXPECT_TRUE(click.EachTextReleasedOnce()) << moment;
        EXPECT_FALSE(click.hostSawClick) << moment;
    }
    // The same right-click, left to the host.
    static void ExpectTheHostsClick(const char* moment) {
        host::SelectItems(List(), {1});
        const ClickOutcome click = Click(host::ItemPoint(List(), 1));
        EXPECT_EQ(click.menus, 0) << moment;
        EXPECT_TRUE(click.calls.empty()) << moment << ": the host was called";
        EXPECT_TRUE(click.hostSawClick) << moment;
    }
    static std::vector<std::wstring> Paths(const std::vector<int>& indices,
                                           const std::vector<std::wstring>& all = host::AttachmentPaths()) {
        std::vector<std::wstring> paths;
        for (int index : indices) paths.push_back(all[index]);
        return paths;
    }
};

// The same, with a spy on the thread's queue installed after the plug-in's
// hook, so that it sees each message first: what left the queue, before the
// plug-in could change it.
class PluginHostWithQueueSpy : public PluginHost {
protected:
    void SetUp() override {
        PluginHost::SetUp();
        spy_.reset(new QueueSpy());
        ASSERT_TRUE(spy_->Installed());
    }
    void TearDown() override {
        spy_.reset();
        PluginHost::TearDown();
    }
    std::unique_ptr<QueueSpy> spy_;
};

// The same, while the host has a temporary message window open with its own
// attachments.
class PluginHostWithTempWindow : public PluginHost {
protected:
    void SetUp() override {
        PluginHost::SetUp();
        ASSERT_TRUE(host::OpenTempWindow({L"delta.txt", L"epsilon.txt"}));
        host::PumpUntilQuiet(100, 2000);
    }
};

}  // namespace e2e
