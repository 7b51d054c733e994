#include "window_relay.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

// The relay's data: the page after its code (writable; the code's page is
// not). The code reads every cell at its absolute address.
struct RelayData {
    const void* hostEntry;   // where an ordinary message jumps: hostProc itself, or the code that calls it
    WNDPROC hostProc;        // the host's procedure
    WNDPROC subclassProc;    // the plug-in's, while the switch is on
    FARPROC callWindowProc;  // user32's CallWindowProcW or CallWindowProcA
    LONG toSubclass;         // the switch
    WindowEndNotice onEnd;   // null: nobody to tell
    HMODULE heldModule;      // the hook exit's: the module to let go
    FARPROC freeLibrary;     // kernel32's FreeLibrary
    FARPROC virtualFree;     // kernel32's VirtualFree
    LONG exiting;            // a hook procedure is leaving through the relay
    LONG freeOnExit;         // the relay was freed meanwhile: its memory goes on the way out
    void* base;              // the relay's memory
    void* hookExit;          // the hook exit's code
};

// The code's entry points, as offsets into its page.
struct Entries {
    size_t callHost;
    size_t hookExit;
};

// Writes x86 machine code, cells named by their absolute addresses.
class Code {
public:
    explicit Code(unsigned char* at) : start_(at), at_(at) {}
    size_t Offset() const { return static_cast<size_t>(at_ - start_); }
    void Bytes(std::initializer_list<unsigned char> bytes) {
        for (unsigned char b : bytes) *at_++ = b;
    }
    void Word(DWORD value) {
        std::memcpy(at_, &value, 4);
        at_ += 4;
    }
    void Cell(const void* cell) { Word(reinterpret_cast<DWORD>(cell)); }
    // A short forward jump's displacement, filled in once its target is known.
    unsigned char* Short(unsigned char opcode) {
        Bytes({opcode, 0});
        return at_ - 1;
    }
    void Land(unsigned char* displacement) { *displacement = static_cast<unsigned char>(at_ - displacement - 1); }

private:
    unsigned char* start_;
    unsigned char* at_;
};

const DWORD kPage = 4096;  // x86 pages; the relay keeps to the first two of its allocation

RelayData* DataOf(const WindowRelay* relay) {
    return reinterpret_cast<RelayData*>(reinterpret_cast<char*>(const_cast<WindowRelay*>(relay)) + kPage);
}

unsigned char* CodeOf(const WindowRelay* relay) {
    return reinterpret_cast<unsigned char*>(const_cast<WindowRelay*>(relay));
}

// The code, at the start of the first page. Stack on entry as the system
// calls a window procedure: [esp] the return address, [esp+4] hwnd, [esp+8]
// msg, [esp+12] wParam, [esp+16] lParam. Every way on is a jump, so that the
// relay is not on the stack while the procedure it passes to runs.
Entries WriteCode(unsigned char* at, RelayData* d) {
    Code c(at);
    Entries e = {};
    // relay (the first byte of the page):
    c.Bytes({0x81, 0x7C, 0x24, 0x08});  // cmp dword ptr [esp+8], WM_NCDESTROY
    c.Word(WM_NCDESTROY);
    unsigned char* toEnd = c.Short(0x74);  // je end
    c.Bytes({0x83, 0x3D});                 // cmp dword ptr [toSubclass], 0
    c.Cell(&d->toSubclass);
    c.Bytes({0x00});
    unsigned char* toSubclass = c.Short(0x75);  // jne subclass
    c.Bytes({0xFF, 0x25});                      // jmp dword ptr [hostEntry]
    c.Cell(&d->hostEntry);
    // subclass: CallWindowProc(subclassProc, hwnd, msg, wParam, lParam),
    // returning to the relay's caller.
    c.Land(toSubclass);
    c.Bytes({0x58, 0xFF, 0x35});  // pop eax; push dword ptr [subclassProc]
    c.Cell(&d->subclassProc);
    c.Bytes({0x50, 0xFF, 0x25});  // push eax; jmp dword ptr [callWindowProc]
    c.Cell(&d->callWindowProc);
    // callHost: the same for the host's procedure, when that is a handle.
    e.callHost = c.Offset();
    c.Bytes({0x58, 0xFF, 0x35});  // pop eax; push dword ptr [hostProc]
    c.Cell(&d->hostProc);
    c.Bytes({0x50, 0xFF, 0x25});  // push eax; jmp dword ptr [callWindowProc]
    c.Cell(&d->callWindowProc);
    // end: onEnd(hwnd) if set, then on to the host as ever.
    c.Land(toEnd);
    c.Bytes({0xA1});  // mov eax, [onEnd]
    c.Cell(&d->onEnd);
    c.Bytes({0x85, 0xC0});                          // test eax, eax
    unsigned char* noNotice = c.Short(0x74);        // jz host
    c.Bytes({0xFF, 0x74, 0x24, 0x04, 0xFF, 0xD0});  // push dword ptr [esp+4]; call eax
    c.Land(noNotice);
    c.Bytes({0xFF, 0x25});  // jmp dword ptr [hostEntry]
    c.Cell(&d->hostEntry);

    // hookExit: entered by a jump with the hook's result in eax and the stack
    // as for the hook's own return: [esp] the return address, three
    // arguments above it.
    e.hookExit = c.Offset();
    c.Bytes({0x50, 0xFF, 0x35});  // push eax; push dword ptr [heldModule]
    c.Cell(&d->heldModule);
    c.Bytes({0xFF, 0x15});  // call dword ptr [freeLibrary]
    c.Cell(&d->freeLibrary);
    c.Bytes({0x58, 0xC7, 0x05});  // pop eax; mov dword ptr [exiting], 0
    c.Cell(&d->exiting);
    c.Word(0);
    c.Bytes({0x83, 0x3D});  // cmp dword ptr [freeOnExit], 0
    c.Cell(&d->freeOnExit);
    c.Bytes({0x00});
    unsigned char* toFree = c.Short(0x75);  // jne free
    c.Bytes({0xC2, 0x0C, 0x00});            // ret 12
    // free: the hook's three arguments become VirtualFree's (base, 0,
    // MEM_RELEASE), and VirtualFree returns to the system.
    c.Land(toFree);
    c.Bytes({0xC7, 0x44, 0x24, 0x04});  // mov dword ptr [esp+4], base
    c.Cell(d->base);
    c.Bytes({0xC7, 0x44, 0x24, 0x08});  // mov dword ptr [esp+8], 0
    c.Word(0);
    c.Bytes({0xC7, 0x44, 0x24, 0x0C});  // mov dword ptr [esp+12], MEM_RELEASE
    c.Word(MEM_RELEASE);
    c.Bytes({0xFF, 0x25});  // jmp dword ptr [virtualFree]
    c.Cell(&d->virtualFree);
    return e;
}

// A procedure of the host's own lies in executable memory; a handle of
// user32's (for a procedure of the other character set) does not.
bool IsCode(WNDPROC proc) {
    MEMORY_BASIC_INFORMATION info = {};
    if (VirtualQuery(reinterpret_cast<const void*>(proc), &info, sizeof info) != sizeof info) return false;
    const DWORD executable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return info.State == MEM_COMMIT && (info.Protect & executable) != 0 && (info.Protect & PAGE_GUARD) == 0;
}

}  // namespace

WindowRelay* NewWindowRelay(WNDPROC hostProc, WNDPROC subclassProc, bool unicode, WindowEndNotice onEnd) {
    static_assert(sizeof(void*) == 4, "the relay's code is 32-bit x86 code");
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    const FARPROC callWindowProc = GetProcAddress(user32, unicode ? "CallWindowProcW" : "CallWindowProcA");
    const FARPROC freeLibrary = GetProcAddress(kernel32, "FreeLibrary");
    const FARPROC virtualFree = GetProcAddress(kernel32, "VirtualFree");
    if (callWindowProc == nullptr || freeLibrary == nullptr || virtualFree == nullptr) return nullptr;
    void* pages = VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (pages == nullptr) return nullptr;
    WindowRelay* relay = static_cast<WindowRelay*>(pages);
    RelayData* data = DataOf(relay);
    data->hostProc = hostProc;
    data->subclassProc = subclassProc;
    data->callWindowProc = callWindowProc;
    data->onEnd = onEnd;
    data->freeLibrary = freeLibrary;
    data->virtualFree = virtualFree;
    data->base = pages;

    const Entries entries = WriteCode(CodeOf(relay), data);
    data->hostEntry = IsCode(hostProc) ? reinterpret_cast<const void*>(hostProc) : CodeOf(relay) + entries.callHost;
    data->hookExit = CodeOf(relay) + entries.hookExit;
    DWORD old = 0;
    if (!VirtualProtect(pages, kPage, PAGE_EXECUTE_READ, &old)) {
        VirtualFree(pages, 0, MEM_RELEASE);
        return nullptr;
    }
    FlushInstructionCache(GetCurrentProcess(), pages, kPage);
    return relay;
}

WNDPROC RelayProc(const WindowRelay* relay) {
    return reinterpret_cast<WNDPROC>(CodeOf(relay));
}

void RouteToSubclass(WindowRelay* relay, bool on) {
    RelayData* data = DataOf(relay);
    data->toSubclass = on && data->subclassProc != nullptr;
}

void LeaveToHost(WindowRelay* relay) {
    RelayData* data = DataOf(relay);
    data->toSubclass = 0;
    data->onEnd = nullptr;
    data->subclassProc = nullptr;
}

void FreeWindowRelay(WindowRelay* relay) {
    RelayData* data = DataOf(relay);
    if (data->exiting) {
        data->freeOnExit = 1;
        return;
    }
    VirtualFree(relay, 0, MEM_RELEASE);
}

void* HookExitThrough(WindowRelay* relay, HMODULE module) {
    if (relay == nullptr) return nullptr;
    RelayData* data = DataOf(relay);
    data->heldModule = module;
    data->exiting = 1;
    return data->hookExit;
}
