// The window relay called directly, as the system calls a window procedure
// and a hook procedure: the arguments and the result passed on, the stack
// as the callee must leave it, the switch honoured, the window's end told
// first, both character sets, and the hook's way out dropping one reference
// on a module.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "window_relay.h"

namespace {

// A callee-cleans call with the arguments pushed as the system pushes them
// and EAX set on entry; stackDelta is how far the stack pointer moved across
// the call (0 when the callee took exactly its arguments off).
struct Measured {
    LRESULT result;
    int stackDelta;
};

Measured CallMeasured(const void* proc, std::vector<DWORD> args, DWORD eaxOnEntry = 0) {
    struct Frame {
        const void* proc;
        DWORD eax;
        DWORD count;
        DWORD args[4];
    } frame = {proc, eaxOnEntry, static_cast<DWORD>(args.size()), {}};
    for (size_t i = 0; i < args.size() && i < 4; ++i) frame.args[i] = args[i];
    LRESULT result = 0;
    int delta = 0;
    asm volatile(
        "movl %%esp, %%edi\n\t"
        "movl 8(%%esi), %%ecx\n\t"
        "1:\n\t"
        "pushl 8(%%esi,%%ecx,4)\n\t"
        "loop 1b\n\t"
        "movl 4(%%esi), %%eax\n\t"
        "call *(%%esi)\n\t"
        "movl %%esp, %%ecx\n\t"
        "movl %%edi, %%esp\n\t"
        "subl %%ecx, %%edi\n\t"
        : "=a"(result), "=D"(delta)
        : "S"(&frame)
        : "ecx", "edx", "memory", "cc");
    return {result, delta};
}

struct Seen {
    std::string who;
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> g_seen;

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back({"host", hwnd, msg, wParam, lParam});
    return 0x1111;
}
LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back({"subclass", hwnd, msg, wParam, lParam});
    return 0x2222;
}
void CALLBACK OnEnd(HWND hwnd) {
    g_seen.push_back({"end", hwnd, 0, 0, 0});
}

const HWND kWindow = reinterpret_cast<HWND>(0x1234);

Measured Send(WindowRelay* relay, UINT msg, WPARAM wParam = 0x33, LPARAM lParam = 0x44) {
    g_seen.clear();
    return CallMeasured(reinterpret_cast<const void*>(RelayProc(relay)),
                        {reinterpret_cast<DWORD>(kWindow), msg, wParam, static_cast<DWORD>(lParam)});
}

class Relay : public testing::Test {
protected:
    void TearDown() override {
        for (WindowRelay* relay : relays_) FreeWindowRelay(relay);
    }
    WindowRelay* Make(bool unicode, WindowEndNotice onEnd = OnEnd, WNDPROC host = HostProc) {
        WindowRelay* relay = NewWindowRelay(host, SubclassProc, unicode, onEnd);
        EXPECT_NE(relay, nullptr);
        if (relay) relays_.push_back(relay);
        return relay;
    }
    std::vector<WindowRelay*> relays_;
};

TEST_F(Relay, PassesTheMessageToTheProcedureTheSwitchNames) {
    const struct {
        const char* name;
        bool unicode;
        bool switchOn;
        const char* to;
        LRESULT result;
    } rows[] = {
        {"Unicode, switch off", true, false, "host", 0x1111},
        {"Unicode, switch on", true, true, "subclass", 0x2222},
        {"ANSI, switch off", false, false, "host", 0x1111},
        {"ANSI, switch on", false, true, "subclass", 0x2222},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WindowRelay* relay = Make(row.unicode);
        ASSERT_NE(relay, nullptr);
        RouteToSubclass(relay, row.switchOn);
        const Measured call = Send(relay, WM_APP + 1, 0xAAAA5555, 0x7FFF0001);
        EXPECT_EQ(call.result, row.result);
        EXPECT_EQ(call.stackDelta, 0) << "the stack was not left balanced";
        ASSERT_EQ(g_seen.size(), 1u);
        EXPECT_EQ(g_seen[0].who, row.to);
        EXPECT_EQ(g_seen[0].hwnd, kWindow);
        EXPECT_EQ(g_seen[0].msg, static_cast<UINT>(WM_APP + 1));
        EXPECT_EQ(g_seen[0].wParam, static_cast<WPARAM>(0xAAAA5555));
        EXPECT_EQ(g_seen[0].lParam, static_cast<LPARAM>(0x7FFF0001));

        RouteToSubclass(relay, !row.switchOn);
        EXPECT_NE(Send(relay, WM_APP + 1).result, row.result) << "the switch was not honoured when turned";
    }
}

// The window's last message is told first, then goes to the host's procedure
// whatever the switch; left to the host for good, the relay tells nobody and
// no longer routes to the subclass.
TEST_F(Relay, TheWindowsEndIsToldFirstAndLeftToTheHostTheSwitchIsIgnored) {
    const struct {
        const char* name;
        bool withNotice;
        bool switchOn;
        bool left;
        UINT msg;
        std::vector<std::string> order;
        LRESULT result;
    } rows[] = {
        {"WM_NCDESTROY, switch off", true, false, false, WM_NCDESTROY, {"end", "host"}, 0x1111},
        {"WM_NCDESTROY, switch on", true, true, false, WM_NCDESTROY, {"end", "host"}, 0x1111},
        {"WM_NCDESTROY, nobody to tell", false, false, false, WM_NCDESTROY, {"host"}, 0x1111},
        {"WM_DESTROY is no end", true, false, false, WM_DESTROY, {"host"}, 0x1111},
        {"left to the host, switch on", true, true, true, WM_APP, {"host"}, 0x1111},
        {"left to the host, WM_NCDESTROY", true, false, true, WM_NCDESTROY, {"host"}, 0x1111},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WindowRelay* relay = Make(true, row.withNotice ? OnEnd : nullptr);
        ASSERT_NE(relay, nullptr);
        RouteToSubclass(relay, row.switchOn);
        if (row.left) LeaveToHost(relay);
        const Measured call = Send(relay, row.msg);
        EXPECT_EQ(call.result, row.result);
        EXPECT_EQ(call.stackDelta, 0);
        std::vector<std::string> order;
        for (const Seen& seen : g_seen) {
            order.push_back(seen.who);
            EXPECT_EQ(seen.hwnd, kWindow) << seen.who;
        }
        EXPECT_EQ(order, row.order);
        RouteToSubclass(relay, true);
        if (row.left) {
            EXPECT_EQ(Send(relay, WM_APP).result, 0x1111) << "the switch came back on";
        }
    }
}

// A procedure of the other character set, read as a handle, is called
// through CallWindowProc, which converts the message: the text reaches it in
// its own character set.
std::string g_narrowText;
std::wstring g_wideText;
LRESULT CALLBACK AnsiProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SETTEXT) g_narrowText = reinterpret_cast<const char*>(lParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
LRESULT CALLBACK WideProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SETTEXT) g_wideText = reinterpret_cast<const wchar_t*>(lParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(Relay, AHandleOfTheOtherCharacterSetGetsItsOwnText) {
    WNDCLASSA ansiClass = {};
    ansiClass.lpfnWndProc = AnsiProc;
    ansiClass.hInstance = GetModuleHandleW(nullptr);
    ansiClass.lpszClassName = "RelayTestAnsi";
    ASSERT_NE(RegisterClassA(&ansiClass), 0);
    WNDCLASSW wideClass = {};
    wideClass.lpfnWndProc = WideProc;
    wideClass.hInstance = GetModuleHandleW(nullptr);
    wideClass.lpszClassName = L"RelayTestWide";
    ASSERT_NE(RegisterClassW(&wideClass), 0);
    HWND ansi = CreateWindowExA(0, "RelayTestAnsi", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND wide = CreateWindowExW(0, L"RelayTestWide", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(ansi, nullptr);
    ASSERT_NE(wide, nullptr);

    // A Unicode relay before the ANSI procedure.
    WindowRelay* toAnsi = Make(true, nullptr, reinterpret_cast<WNDPROC>(GetWindowLongPtrW(ansi, GWLP_WNDPROC)));
    ASSERT_NE(toAnsi, nullptr);
    const wchar_t wideText[] = L"relayed";
    const Measured a = CallMeasured(reinterpret_cast<const void*>(RelayProc(toAnsi)),
                                    {reinterpret_cast<DWORD>(ansi), WM_SETTEXT, 0, reinterpret_cast<DWORD>(wideText)});
    EXPECT_EQ(a.stackDelta, 0);
    EXPECT_EQ(a.result, TRUE);
    EXPECT_EQ(g_narrowText, "relayed");

    // An ANSI relay before the Unicode procedure.
    WindowRelay* toWide = Make(false, nullptr, reinterpret_cast<WNDPROC>(GetWindowLongPtrA(wide, GWLP_WNDPROC)));
    ASSERT_NE(toWide, nullptr);
    const char narrowText[] = "relayed";
    const Measured w =
        CallMeasured(reinterpret_cast<const void*>(RelayProc(toWide)),
                     {reinterpret_cast<DWORD>(wide), WM_SETTEXT, 0, reinterpret_cast<DWORD>(narrowText)});
    EXPECT_EQ(w.stackDelta, 0);
    EXPECT_EQ(w.result, TRUE);
    EXPECT_EQ(g_wideText, L"relayed");

    DestroyWindow(ansi);
    DestroyWindow(wide);
}

// The hook's way out: entered in place of the hook procedure's return, with
// its result in EAX, it drops one reference on the module and returns to the
// caller with the hook's three arguments taken off. A relay freed meanwhile
// goes on the way out.
TEST(HookExit, DropsOneReferenceAndReturnsTheResult) {
    const struct {
        const char* name;
        bool relayFreedMeanwhile;
    } rows[] = {{"the relay stays", false}, {"the relay freed meanwhile", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        wchar_t self[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring path(self, n);
        path = path.substr(0, path.rfind(L'\\') + 1) + L"quillo_test_extension.dll";
        const HMODULE module = LoadLibraryW(path.c_str());
        ASSERT_NE(module, nullptr);
        ASSERT_EQ(LoadLibraryW(path.c_str()), module);  // the reference that the way out drops

        WindowRelay* relay = NewWindowRelay(HostProc, SubclassProc, true, nullptr);
        ASSERT_NE(relay, nullptr);
        void* exit = HookExitThrough(relay, module);
        ASSERT_NE(exit, nullptr);
        if (row.relayFreedMeanwhile) FreeWindowRelay(relay);
        MEMORY_BASIC_INFORMATION before = {};
        VirtualQuery(relay, &before, sizeof before);
        EXPECT_EQ(before.State, static_cast<DWORD>(MEM_COMMIT)) << "the relay went before the way out ran";

        const Measured call = CallMeasured(exit, {1, 2, 3}, 0x5A5A);

        EXPECT_EQ(call.stackDelta, 0) << "the hook's arguments were not taken off";
        EXPECT_EQ(call.result, row.relayFreedMeanwhile ? TRUE : 0x5A5A);
        EXPECT_EQ(GetModuleHandleW(path.c_str()), module) << "more than one reference was dropped";
        FreeLibrary(module);
        EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr) << "no reference was dropped";
        MEMORY_BASIC_INFORMATION after = {};
        VirtualQuery(relay, &after, sizeof after);
        EXPECT_EQ(after.State, static_cast<DWORD>(row.relayFreedMeanwhile ? MEM_FREE : MEM_COMMIT));
        if (!row.relayFreedMeanwhile) FreeWindowRelay(relay);
    }
}

}  // namespace
