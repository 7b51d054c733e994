// What the shell receives with a command chosen in the plug-in's menu, end to
// end through the real right-click, the real menu and the real shell: the
// plug-in runs in the host program itself, so that a spy can stand between
// its record and the shell's menu once the menu is up. The spy records what
// InvokeCommand receives and hands every call on to the shell's menu, which
// then carries the command out.

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "explorer_menu.h"
#include "hook.h"
#include "main_window.h"
#include "menu_choice.h"
#include "plugin_host.h"
#include "plugin_state.h"

namespace e2e {
namespace {

class InvocationSpy : public IContextMenu2 {
public:
    // Takes over the record's reference on the shell's menu.
    void StandIn(ExplorerMenu* menu) {
        shell_ = menu->contextMenu2;
        refs_ = 1;
        menu->contextMenu2 = this;
    }

    bool invoked = false;
    CMINVOKECOMMANDINFOEX seen = {};
    HRESULT answer = E_UNEXPECTED;  // the shell's own answer to InvokeCommand
    std::wstring verb;              // the shell's name of the verb at the offset asked for
    std::wstring directoryW;
    std::string directory;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IContextMenu || riid == IID_IContextMenu2) {
            *out = static_cast<IContextMenu2*>(this);
            AddRef();
            return S_OK;
        }
        return shell_->QueryInterface(riid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        if (--refs_ == 0 && shell_) {
            shell_->Release();
            shell_ = nullptr;
        }
        return refs_;
    }
    HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU hMenu, UINT index, UINT first, UINT last, UINT flags) override {
        return shell_->QueryContextMenu(hMenu, index, first, last, flags);
    }
    HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO* info) override {
        invoked = true;
        std::memcpy(&seen, info, std::min<size_t>(info->cbSize, sizeof seen));
        if (seen.lpDirectory) directory = seen.lpDirectory;
        if (info->cbSize >= sizeof seen && seen.lpDirectoryW) directoryW = seen.lpDirectoryW;
        if (IS_INTRESOURCE(seen.lpVerbW)) {
            wchar_t name[64] = {};
            if (SUCCEEDED(shell_->GetCommandString(reinterpret_cast<UINT_PTR>(seen.lpVerbW), GCS_VERBW, nullptr,
                                                   reinterpret_cast<LPSTR>(name), 64))) {
                verb = name;
            }
        }
        answer = shell_->InvokeCommand(info);
        return answer;
    }
    HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR id, UINT flags, UINT* reserved, CHAR* name,
                                               UINT size) override {
        return shell_->GetCommandString(id, flags, reserved, name, size);
    }
    HRESULT STDMETHODCALLTYPE HandleMenuMsg(UINT msg, WPARAM wParam, LPARAM lParam) override {
        return shell_->HandleMenuMsg(msg, wParam, lParam);
    }

    bool Released() const { return refs_ == 0 && shell_ == nullptr; }

private:
    IContextMenu2* shell_ = nullptr;
    ULONG refs_ = 0;
};

class ChosenCommand : public PluginHost {
protected:
    bool LoadsPlugin() const override { return false; }
    void SetUp() override {
        PluginHost::SetUp();
        g_hInstance = GetModuleHandleW(nullptr);
        state_ = new PluginState();
        init(state_);
    }
    void TearDown() override {
        term(state_);
        delete state_;
        PluginHost::TearDown();
    }

    PluginState* state_ = nullptr;
};

TEST_F(ChosenCommand, TheShellHearsWhereWhichKeysAndInWhichFolder) {
    const DWORD always = CMIC_MASK_UNICODE | CMIC_MASK_PTINVOKE;
    const struct {
        const char* name;
        WORD key;
        DWORD mask;
    } rows[] = {
        {"no key held", 0, always},
        {"Shift held", VK_SHIFT, always | CMIC_MASK_SHIFT_DOWN},
        {"Ctrl held", VK_CONTROL, always | CMIC_MASK_CONTROL_DOWN},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host::SelectItems(List(), {0, 2});
        host::EmptyClipboardNow();
        const POINT clickedAt = host::ItemPoint(List(), 2);  // selected: the menu is for both
        InvocationSpy spy;
        UINT copyId = 0;
        std::unique_ptr<host::HeldModifier> held;

        const ClickOutcome click = Click(clickedAt, [&] {
            for (const host::MenuEntry& entry : host::MenuEntries(host::OpenMenu())) {
                if (host::PlainText(entry.text) == L"Copy") copyId = entry.id;
            }
            spy.StandIn(state_->pExplorerMenu);
            held.reset(new host::HeldModifier(row.key));
            EXPECT_TRUE(host::ChooseMenuEntryByArrows(L"Copy"));
            return true;
        });
        held.reset();

        EXPECT_FALSE(click.watchdogFired);
        ASSERT_TRUE(spy.invoked);
        const CMINVOKECOMMANDINFOEX& info = spy.seen;
        EXPECT_EQ(info.cbSize, sizeof(CMINVOKECOMMANDINFOEX));
        EXPECT_EQ(info.fMask, row.mask);
        EXPECT_EQ(info.ptInvoke.x, clickedAt.x) << "the right-click's point, not the entry's";
        EXPECT_EQ(info.ptInvoke.y, clickedAt.y);
        ASSERT_GE(copyId, kFirstCommandId);
        EXPECT_EQ(info.lpVerbW, MAKEINTRESOURCEW(copyId - kFirstCommandId));
        EXPECT_EQ(info.lpVerb, MAKEINTRESOURCEA(copyId - kFirstCommandId));
        EXPECT_EQ(info.hwnd, Main());
        EXPECT_EQ(info.nShow, SW_SHOWNORMAL);
        EXPECT_EQ(spy.directoryW, host::Folder());
        EXPECT_EQ(spy.directory, LowBytes(host::Folder()));
        EXPECT_TRUE(spy.Released()) << "the menu ended with the command";
        EXPECT_EQ(host::ClipboardFiles(), Paths({0, 2})) << "the shell carried the command out";
        host::PumpUntilQuiet(100, 2000);
    }
}

// A .txt file's type with the verb "open", as Windows registers one, for as
// long as the object lives, when the prefix has none: Wine 10's item menu
// offers only the verbs that a file's type registers, and a new Wine 10
// prefix associates nothing with .txt (Wine 8's menu has an Open of its own).
// Its "open" runs a program that ends at once, so that no window comes up in
// the lane.
class TextFileType {
public:
    TextFileType() {
        HKEY key = nullptr;
        DWORD disposition = 0;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.txt", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition) != ERROR_SUCCESS) {
            return;
        }
        made_ = disposition == REG_CREATED_NEW_KEY;
        if (made_) {
            SetDefault(key, kType);
            HKEY command = nullptr;
            const std::wstring path = std::wstring(L"Software\\Classes\\") + kType + L"\\shell\\open\\command";
            if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &command,
                                nullptr) == ERROR_SUCCESS) {
                wchar_t system[MAX_PATH] = {};
                GetSystemDirectoryW(system, MAX_PATH);
                SetDefault(command, L"\"" + std::wstring(system) + L"\\cmd.exe\" /c exit");
                RegCloseKey(command);
            }
        }
        RegCloseKey(key);
    }
    ~TextFileType() {
        if (!made_) return;
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(L"Software\\Classes\\") + kType).c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.txt");
    }
    TextFileType(const TextFileType&) = delete;
    TextFileType& operator=(const TextFileType&) = delete;

private:
    static constexpr const wchar_t* kType = L"quillo.testtext";
    static void SetDefault(HKEY key, const std::wstring& value) {
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    bool made_ = false;
};

// The shell's "Open" is in the menu of a text file, and choosing it has the
// shell carry out its verb "open" (Wine 8's shell answers S_OK and opens
// folders only; Wine 10 runs the type's command; Windows starts the
// associated program).
TEST_F(ChosenCommand, OpenIsInTheMenuAndTheShellCarriesOutItsVerbOpen) {
    const TextFileType textFiles;
    host::SelectItems(List(), {0});
    ASSERT_EQ(host::AttachmentPaths()[0].substr(host::AttachmentPaths()[0].size() - 4), L".txt");
    InvocationSpy spy;
    const ClickOutcome click = Click(host::ItemPoint(List(), 0), [&] {
        spy.StandIn(state_->pExplorerMenu);
        return Choose(L"Open")();
    });

    EXPECT_FALSE(click.watchdogFired);
    EXPECT_EQ(click.menus, 1);
    EXPECT_TRUE(click.HasEntry(L"Open")) << "the menu has no \"Open\"";
    ASSERT_TRUE(spy.invoked) << "choosing \"Open\" carried out nothing";
    EXPECT_TRUE(IS_INTRESOURCE(spy.seen.lpVerbW));
    EXPECT_EQ(spy.verb, L"open") << "the shell was asked for another verb";
    EXPECT_EQ(spy.answer, S_OK);
    EXPECT_TRUE(spy.Released()) << "the menu ended with the command";
    host::PumpUntilQuiet(100, 2000);
}

}  // namespace
}  // namespace e2e
