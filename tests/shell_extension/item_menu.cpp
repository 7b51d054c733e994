// The menu object of the extension's items, written as a context-menu handler
// of Windows is: plain entries, a submenu filled only when it is about to
// open, owner-drawn entries that it measures and draws itself (one with a
// mnemonic that it answers on WM_MENUCHAR), an entry at the last identifier
// it is given, and a command that runs a modal loop; and, as the record asks,
// an entry for extended verbs only, a submenu of many entries, and entries
// at identifiers it was not given. Every InvokeCommand is written down in the
// record, field by field, as received.

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "extension_module.h"

namespace test_extension {

namespace {

const UINT kNoCommand = 0xFFFFFFFF;
const UINT kLastSlot = 0xFFFFFFFE;  // stands for "the last offset given" in the table below

struct Command {
    UINT offset;
    const char* verb;
    const wchar_t* text;  // menu text; for an owner-drawn entry what it draws
    const wchar_t* help;
};

const Command kCommands[] = {
    {kInspect, "inspect", L"&Inspect", L"Looks at the items"},
    {kWait, "wait", L"&Wait a moment", L"Waits in a loop of its own"},
    {kPack, "pack", L"&Pack", L"Packs the items"},
    {kSend, "send", L"&Send along", L"Sends the items along"},
    {kPainted, "painted", L"Painted entry", L"An entry drawn by the extension"},
    {kZebra, "zebra", L"&Zebra (drawn)", L"An entry drawn by the extension, mnemonic Z"},
    {kExtended, "extended", L"E&xtended entry", L"An entry shown only with extended verbs"},
    {kLastSlot, "last", L"&Last entry", L"The entry at the last identifier"},
};
const Command& kLastCommand = kCommands[sizeof kCommands / sizeof kCommands[0] - 1];
// An entry of the submenu "Many", which has no verb of its own.
const Command kManyCommand = {kFirstOfMany, "", L"", L"One of many entries"};

const wchar_t kSubmenuText[] = L"&More";
const wchar_t kManySubmenuText[] = L"Ma&ny";

template <size_t N, class Char>
void CopyText(Char (&to)[N], const Char* from) {
    size_t i = 0;
    for (; from != nullptr && from[i] != 0 && i + 1 < N; ++i) to[i] = from[i];
    to[i] = 0;
}

class ItemMenu final : public IContextMenu3 {
public:
    ItemMenu(bool plainMenu, const std::vector<std::wstring>& items) : plainMenu_(plainMenu), items_(items) {
        InterlockedIncrement(&TheRecord().liveMenus);
    }
    ~ItemMenu() { InterlockedDecrement(&TheRecord().liveMenus); }
    ItemMenu(const ItemMenu&) = delete;
    ItemMenu& operator=(const ItemMenu&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (riid == IID_IUnknown || riid == IID_IContextMenu) {
            *out = static_cast<IContextMenu*>(this);
        } else if (!plainMenu_ && riid == IID_IContextMenu2) {
            *out = static_cast<IContextMenu2*>(this);
        } else if (!plainMenu_ && riid == IID_IContextMenu3) {
            *out = static_cast<IContextMenu3*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG refs = InterlockedDecrement(&refs_);
        if (refs == 0) delete this;
        return refs;
    }

    // IContextMenu
    HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU hMenu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                                               UINT flags) override {
        Record& record = TheRecord();
        ++record.queries;
        record.lastIdFirst = idCmdFirst;
        record.lastIdLast = idCmdLast;
        record.lastFlags = flags;
        record.lastOffsetUsed = 0;
        if ((flags & CMF_DEFAULTONLY) || record.emptyMenus || idCmdLast < idCmdFirst) {
            return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
        }
        idFirst_ = idCmdFirst;
        lastOffset_ = idCmdLast - idCmdFirst;
        extended_ = record.extendedEntry && (flags & CMF_EXTENDEDVERBS);
        many_ = false;
        UINT position = indexMenu;
        UINT largest = 0;
        bool any = false;
        auto fits = [&](UINT offset) { return offset <= lastOffset_; };
        auto add = [&](UINT offset, MENUITEMINFOW& item) {
            item.cbSize = sizeof item;
            item.fMask |= MIIM_ID;
            item.wID = idCmdFirst + offset;
            if (!InsertMenuItemW(hMenu, position, TRUE, &item)) return false;
            ++position;
            if (!any || offset > largest) largest = offset;
            any = true;
            return true;
        };
        auto addText = [&](UINT offset, const wchar_t* text) {
            if (!fits(offset)) return;
            MENUITEMINFOW item = {};
            item.fMask = MIIM_STRING;
            item.dwTypeData = const_cast<wchar_t*>(text);
            add(offset, item);
        };
        addText(kInspect, TextOf(kInspect));
        if (!plainMenu_) {
            addText(kWait, TextOf(kWait));
            if (fits(kSend)) {
                // Filled when it is about to open (WM_INITMENUPOPUP).
                submenu_ = CreatePopupMenu();
                MENUITEMINFOW item = {};
                item.fMask = MIIM_STRING | MIIM_SUBMENU;
                item.dwTypeData = const_cast<wchar_t*>(kSubmenuText);
                item.hSubMenu = submenu_;
                if (add(kMore, item)) {
                    if (largest < kSend) largest = kSend;  // the submenu's entries are reserved now
                } else {
                    DestroyMenu(submenu_);
                    submenu_ = nullptr;
                }
            }
            const UINT drawn[] = {kPainted, kZebra};
            for (UINT offset : drawn) {
                if (!fits(offset)) continue;
                MENUITEMINFOW item = {};
                item.fMask = MIIM_FTYPE | MIIM_DATA;
                item.fType = MFT_OWNERDRAW;
                item.dwItemData = kOwnerDrawnTag | offset;
                add(offset, item);
            }
        }
        if (extended_) addText(kExtended, TextOf(kExtended));
        if (record.manyEntries && fits(kLastOfMany)) {
            HMENU many = CreatePopupMenu();
            for (UINT offset = kFirstOfMany; offset <= kLastOfMany; ++offset) {
                wchar_t text[16];
                swprintf(text, 16, L"Many %u", offset);
                AppendMenuW(many, MF_STRING, idCmdFirst + offset, text);
            }
            MENUITEMINFOW item = {};
            item.fMask = MIIM_STRING | MIIM_SUBMENU;
            item.dwTypeData = const_cast<wchar_t*>(kManySubmenuText);
            item.hSubMenu = many;
            if (add(kFirstOfMany, item)) {
                many_ = true;
                if (largest < kLastOfMany) largest = kLastOfMany;
            } else {
                DestroyMenu(many);
            }
        }
        if (lastOffset_ > HighestFixedOffset()) addText(lastOffset_, TextOf(kLastSlot));
        for (UINT i = 0; i < record.strayCount && i < kMaxStrays; ++i) {
            // Outside the range: no offset of the extension's, and not counted
            // in the result.
            wchar_t text[24];
            swprintf(text, 24, L"Stray 0x%04X", record.strayIds[i]);
            AppendMenuW(hMenu, MF_STRING, record.strayIds[i], text);
        }
        record.lastOffsetUsed = largest;
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, any ? largest + 1 : 0);
    }

    HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO* info) override {
        if (info == nullptr || info->cbSize < sizeof(CMINVOKECOMMANDINFO)) return E_INVALIDARG;
        Record& record = TheRecord();
        Invocation scratch = {};
        Invocation& seen =
            record.invocationCount < kMaxInvocations ? record.invocations[record.invocationCount] : scratch;
        ++record.invocationCount;
        seen = Invocation{};
        Note(*info, seen);

        const UINT command = CommandOf(*info);
        seen.command = command;
        if (command == kNoCommand) {
            seen.result = E_INVALIDARG;
            return E_INVALIDARG;  // an unknown verb, never a guess
        }
        if (command == kWait) RunModalLoop();
        seen.result = S_OK;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR offset, UINT type, UINT*, CHAR* name, UINT cchMax) override {
        const Command* command = Find(static_cast<UINT>(offset));
        if (command == nullptr) return E_INVALIDARG;
        switch (type) {
            case GCS_VALIDATEA:
            case GCS_VALIDATEW:
                return S_OK;
            case GCS_VERBA:
                return CopyNarrow(command->verb, name, cchMax);
            case GCS_VERBW:
                return CopyWide(Widen(command->verb).c_str(), reinterpret_cast<wchar_t*>(name), cchMax);
            case GCS_HELPTEXTA:
                return CopyNarrow(Narrow(command->help).c_str(), name, cchMax);
            case GCS_HELPTEXTW:
                return CopyWide(command->help, reinterpret_cast<wchar_t*>(name), cchMax);
            default:
                return E_INVALIDARG;
        }
    }

    // IContextMenu2
    HRESULT STDMETHODCALLTYPE HandleMenuMsg(UINT msg, WPARAM wParam, LPARAM lParam) override {
        LRESULT ignored = 0;
        return HandleMenuMsg2(msg, wParam, lParam, &ignored);
    }

    // IContextMenu3
    HRESULT STDMETHODCALLTYPE HandleMenuMsg2(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        LRESULT scratch = 0;
        if (result == nullptr) result = &scratch;
        *result = 0;
        Record& record = TheRecord();
        switch (msg) {
            case WM_INITMENUPOPUP: {
                ++record.initMenuPopups;
                const HMENU opening = reinterpret_cast<HMENU>(wParam);
                if (opening != nullptr && opening == submenu_ && GetMenuItemCount(submenu_) == 0) {
                    ++record.submenuFills;
                    const UINT entries[] = {kPack, kSend};
                    for (UINT offset : entries) {
                        AppendMenuW(submenu_, MF_STRING, idFirst_ + offset, TextOf(offset));
                    }
                }
                return S_OK;
            }
            case WM_MEASUREITEM: {
                MEASUREITEMSTRUCT* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
                const UINT offset = OwnerDrawnOffset(measure ? measure->CtlType : 0, measure ? measure->itemData : 0);
                if (offset == kNoCommand) return S_FALSE;
                ++record.measured[offset];
                Measure(TextOf(offset), measure);
                *result = TRUE;
                return S_OK;
            }
            case WM_DRAWITEM: {
                DRAWITEMSTRUCT* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
                const UINT offset = OwnerDrawnOffset(draw ? draw->CtlType : 0, draw ? draw->itemData : 0);
                if (offset == kNoCommand) return S_FALSE;
                ++record.drawn[offset];
                Draw(TextOf(offset), *draw);
                *result = TRUE;
                return S_OK;
            }
            case WM_MENUCHAR: {
                ++record.menuChars;
                const wchar_t typed = static_cast<wchar_t>(LOWORD(wParam));
                const HMENU menu = reinterpret_cast<HMENU>(lParam);
                const int index = (typed == L'z' || typed == L'Z') ? PositionOf(menu, idFirst_ + kZebra) : -1;
                if (index < 0) {
                    *result = MAKELRESULT(0, MNC_IGNORE);
                    return S_OK;
                }
                ++record.menuCharsExecuted;
                *result = MAKELRESULT(index, MNC_EXECUTE);
                return S_OK;
            }
            default:
                return E_NOTIMPL;
        }
    }

private:
    // The last entry takes the last identifier given only above every other.
    UINT HighestFixedOffset() const { return many_ ? kLastOfMany : kExtended; }

    const wchar_t* TextOf(UINT offset) const {
        const Command* command = nullptr;
        if (offset == kLastSlot) {
            command = &kLastCommand;
        } else {
            for (const Command& each : kCommands) {
                if (each.offset == offset) command = &each;
            }
        }
        return command ? command->text : L"";
    }
    // The command of that offset in this menu; null for none.
    const Command* Find(UINT offset) const {
        if (many_ && offset >= kFirstOfMany && offset <= kLastOfMany) return &kManyCommand;
        for (const Command& command : kCommands) {
            const UINT at = command.offset == kLastSlot ? lastOffset_ : command.offset;
            if (at != offset) continue;
            if (command.offset == kLastSlot && lastOffset_ <= HighestFixedOffset()) return nullptr;
            if (command.offset == kExtended && !extended_) return nullptr;
            if (plainMenu_ && command.offset != kInspect && command.offset != kLastSlot &&
                command.offset != kExtended) {
                return nullptr;
            }
            return &command;
        }
        return nullptr;
    }

    UINT OwnerDrawnOffset(UINT ctlType, ULONG_PTR itemData) const {
        if (ctlType != ODT_MENU || (itemData & 0xFFFF0000) != kOwnerDrawnTag) return kNoCommand;
        const UINT offset = static_cast<UINT>(itemData & 0xFFFF);
        return offset == kPainted || offset == kZebra ? offset : kNoCommand;
    }

    static int PositionOf(HMENU menu, UINT id) {
        const int count = GetMenuItemCount(menu);
        for (int i = 0; i < count; ++i) {
            if (GetMenuItemID(menu, i) == id) return i;
        }
        return -1;
    }

    static void Measure(const wchar_t* text, MEASUREITEMSTRUCT* measure) {
        HDC dc = GetDC(nullptr);
        NONCLIENTMETRICSW metrics = {};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        HFONT font = CreateFontIndirectW(&metrics.lfMenuFont);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size = {};
        GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(nullptr, dc);
        measure->itemWidth = static_cast<UINT>(size.cx + 2 * kSwatch + 8);
        measure->itemHeight = static_cast<UINT>(size.cy > kSwatch ? size.cy + 4 : kSwatch + 4);
    }

    // A coloured square, then the text, in the menu's colours.
    static void Draw(const wchar_t* text, const DRAWITEMSTRUCT& draw) {
        const bool selected = (draw.itemState & ODS_SELECTED) != 0;
        FillRect(draw.hDC, &draw.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
        RECT swatch = draw.rcItem;
        swatch.left += 4;
        swatch.right = swatch.left + kSwatch;
        swatch.top += (draw.rcItem.bottom - draw.rcItem.top - kSwatch) / 2;
        swatch.bottom = swatch.top + kSwatch;
        HBRUSH brush = CreateSolidBrush(RGB(0x20, 0x90, 0x50));
        FillRect(draw.hDC, &swatch, brush);
        DeleteObject(brush);
        RECT textRect = draw.rcItem;
        textRect.left = swatch.right + kSwatch;
        const int oldMode = SetBkMode(draw.hDC, TRANSPARENT);
        const COLORREF oldColor = SetTextColor(draw.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        DrawTextW(draw.hDC, text, -1, &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        SetTextColor(draw.hDC, oldColor);
        SetBkMode(draw.hDC, oldMode);
    }

    void Note(const CMINVOKECOMMANDINFO& info, Invocation& seen) const {
        seen.cbSize = info.cbSize;
        seen.fMask = info.fMask;
        seen.verbIsOffset = IS_INTRESOURCE(info.lpVerb);
        if (seen.verbIsOffset) {
            seen.verbOffset = LOWORD(reinterpret_cast<ULONG_PTR>(info.lpVerb));
        } else {
            CopyText(seen.verb, info.lpVerb);
        }
        seen.hasDirectory = info.lpDirectory != nullptr;
        CopyText(seen.directory, info.lpDirectory);
        seen.hwnd = info.hwnd;
        seen.nShow = info.nShow;
        seen.ex = info.cbSize >= sizeof(CMINVOKECOMMANDINFOEX);
        if (seen.ex) {
            const CMINVOKECOMMANDINFOEX& ex = reinterpret_cast<const CMINVOKECOMMANDINFOEX&>(info);
            seen.verbWIsOffset = IS_INTRESOURCE(ex.lpVerbW);
            if (seen.verbWIsOffset) {
                seen.verbWOffset = LOWORD(reinterpret_cast<ULONG_PTR>(ex.lpVerbW));
            } else if (info.fMask & CMIC_MASK_UNICODE) {
                // The wide texts are the caller's only when it says so.
                CopyText(seen.verbW, ex.lpVerbW);
            }
            if (info.fMask & CMIC_MASK_UNICODE) {
                seen.hasDirectoryW = ex.lpDirectoryW != nullptr;
                CopyText(seen.directoryW, ex.lpDirectoryW);
            }
            seen.ptInvoke = ex.ptInvoke;
        }
        seen.itemCount = static_cast<UINT>(items_.size());
        for (size_t i = 0; i < items_.size() && i < kMaxItems; ++i) CopyText(seen.items[i], items_[i].c_str());
        seen.plainMenu = plainMenu_;
    }

    // The verb, as an offset or a string; the wide one when the caller says
    // that it passed one.
    UINT CommandOf(const CMINVOKECOMMANDINFO& info) const {
        const bool unicode = info.cbSize >= sizeof(CMINVOKECOMMANDINFOEX) && (info.fMask & CMIC_MASK_UNICODE);
        std::string verb;
        if (unicode) {
            const CMINVOKECOMMANDINFOEX& ex = reinterpret_cast<const CMINVOKECOMMANDINFOEX&>(info);
            if (IS_INTRESOURCE(ex.lpVerbW)) return Known(LOWORD(reinterpret_cast<ULONG_PTR>(ex.lpVerbW)));
            verb = Narrow(ex.lpVerbW);
        } else {
            if (IS_INTRESOURCE(info.lpVerb)) return Known(LOWORD(reinterpret_cast<ULONG_PTR>(info.lpVerb)));
            verb = info.lpVerb;
        }
        for (const Command& command : kCommands) {
            const UINT offset = command.offset == kLastSlot ? lastOffset_ : command.offset;
            if (lstrcmpiA(command.verb, verb.c_str()) == 0 && Find(offset) == &command) return offset;
        }
        return kNoCommand;
    }
    UINT Known(UINT offset) const { return Find(offset) ? offset : kNoCommand; }

    // A loop of its own, as a command with a progress window would run it;
    // a timer wakes it to see whether it is over.
    void RunModalLoop() {
        Record& record = TheRecord();
        ++record.modalRuns;
        record.endModal = FALSE;
        record.modalRunning = TRUE;
        const DWORD limit = record.modalLimitMs ? record.modalLimitMs : 15000;
        const DWORD start = GetTickCount();
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, nullptr);
        MSG msg;
        while (!record.endModal && GetTickCount() - start < limit) {
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            if (got < 0) break;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        KillTimer(nullptr, timer);
        record.modalRunning = FALSE;
    }

    static std::wstring Widen(const char* text) {
        std::wstring wide;
        for (; *text; ++text) wide += static_cast<wchar_t>(static_cast<unsigned char>(*text));
        return wide;
    }
    static std::string Narrow(const wchar_t* text) {
        std::string narrow;
        for (; text && *text; ++text) narrow += *text < 0x80 ? static_cast<char>(*text) : '?';
        return narrow;
    }
    static HRESULT CopyNarrow(const char* text, char* to, UINT cchMax) {
        if (to == nullptr || cchMax == 0) return E_INVALIDARG;
        lstrcpynA(to, text, static_cast<int>(cchMax));
        return S_OK;
    }
    static HRESULT CopyWide(const wchar_t* text, wchar_t* to, UINT cchMax) {
        if (to == nullptr || cchMax == 0) return E_INVALIDARG;
        lstrcpynW(to, text, static_cast<int>(cchMax));
        return S_OK;
    }

    static const int kSwatch = 12;
    ObjectCount count_;
    LONG refs_ = 1;
    bool plainMenu_;
    std::vector<std::wstring> items_;
    UINT idFirst_ = 0;
    UINT lastOffset_ = 0;
    bool extended_ = false;    // the extended verbs' entry was added
    bool many_ = false;        // the submenu "Many" was added
    HMENU submenu_ = nullptr;  // belongs to the menu it was inserted into
};

}  // namespace

HRESULT CreateItemMenu(bool plainMenu, const std::vector<std::wstring>& items, REFIID riid, void** out) {
    ItemMenu* menu = new ItemMenu(plainMenu, items);
    const HRESULT hr = menu->QueryInterface(riid, out);
    menu->Release();
    return hr;
}

}  // namespace test_extension
