// The DLL's COM entry points: the class factory of the two folder classes,
// the unload test, registration, and the export that hands out the record.

#include <windows.h>
#include <olectl.h>

#include "extension_module.h"

namespace test_extension {

namespace {

// COM reaches the folder classes through DllGetClassObject, which turns a class identifier into
// the plainMenu flag and wraps it in a ClassFactory; CreateInstance then passes that flag to
// CreateFolder. The factories, LockServer and every ObjectCount move one counter in the shared
// record, and DllCanUnloadNow answers from it. Registration writes the DLL's own path, so it
// depends on DllMain having stored the module handle at process attach.
HMODULE g_module = nullptr;
// TheRecord and TestExtensionRecord both give out this one object, not a copy, so a switch set
// through the export is seen by the extension at once. The pointer is good only while the DLL
// stays loaded.
Record g_record = {};

class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(bool plainMenu) : plainMenu_(plainMenu) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The result is kept in a local because refs_ is gone once the object deletes itself.
        const LONG refs = InterlockedDecrement(&refs_);
        if (refs == 0) delete this;
        return refs;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return CreateFolder(plainMenu_, riid, out);
    }
    // Locks share the counter with live objects, so each lock needs its matching unlock before
    // DllCanUnloadNow can answer S_OK.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) {
            InterlockedIncrement(&g_record.objects);
        } else {
            InterlockedDecrement(&g_record.objects);
        }
        return S_OK;
    }

private:
    // Keeps the DLL counted as in use while a client holds only the factory.
    ObjectCount count_;
    // The first reference belongs to the creator, who must release it.
    LONG refs_ = 1;
    bool plainMenu_;
};

struct ClassEntry {
    const CLSID* clsid;
    const wchar_t* text;
    const wchar_t* name;
};

// Register and Unregister both walk this table, but DllGetClassObject compares the identifiers
// itself, so a new class has to be added there too.
const ClassEntry kClasses[] = {
    {&kFolderClsid, kFolderClsidText, L"Quillobrante+ test extension folder"},
    {&kPlainFolderClsid, kPlainFolderClsidText, L"Quillobrante+ test extension folder (IContextMenu only)"},
};

// A null name sets the key's default value. The size is in bytes and includes the terminator:
// "Apartment" has 9 characters, so (9 + 1) * 2 = 20 bytes.
bool SetValue(HKEY key, const wchar_t* name, const std::wstring& value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Writes each class's keys under root\Software\Classes\CLSID.
HRESULT Register(HKEY root) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(g_module, path, MAX_PATH);
    // Zero means the call failed; a length of MAX_PATH means the path was cut short, and
    // registering it would point COM at the wrong file.
    if (length == 0 || length >= MAX_PATH) return SELFREG_E_CLASS;
    for (const ClassEntry& entry : kClasses) {
        const std::wstring classKey = std::wstring(L"Software\\Classes\\CLSID\\") + entry.text;
        HKEY key = nullptr;
        if (RegCreateKeyExW(root, classKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS) {
            return SELFREG_E_CLASS;
        }
        bool written = SetValue(key, nullptr, entry.name);
        HKEY server = nullptr;
        if (RegCreateKeyExW(key, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr) ==
            ERROR_SUCCESS) {
            // The earlier result is tested last, so a failed display name doesn't keep the server
            // values from being written.
            written = SetValue(server, nullptr, path) && SetValue(server, L"ThreadingModel", L"Apartment") && written;
            RegCloseKey(server);
        } else {
            written = false;
        }
        RegCloseKey(key);
        if (!written) return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT Unregister(HKEY root) {
    HRESULT hr = S_OK;
    for (const ClassEntry& entry : kClasses) {
        const std::wstring classKey = std::wstring(L"Software\\Classes\\CLSID\\") + entry.text;
        const LONG status = RegDeleteTreeW(root, classKey.c_str());
        // A key that is already absent counts as removed, so unregistering twice succeeds. Any
        // other error is remembered while the loop goes on to the next class.
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) hr = SELFREG_E_CLASS;
    }
    return hr;
}

}  // namespace

Record& TheRecord() {
    return g_record;
}

HMODULE ThisModule() {
    return g_module;
}

}  // namespace test_extension

using namespace test_extension;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    bool plainMenu;
    if (clsid == kFolderClsid) {
        plainMenu = false;
    } else if (clsid == kPlainFolderClsid) {
        plainMenu = true;
    } else {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    // The count starts at 1. If QueryInterface succeeds it becomes 2, and Release leaves 1 for the
    // caller; if the interface is refused, Release takes it to 0 and the factory deletes itself.
    ClassFactory* factory = new ClassFactory(plainMenu);
    const HRESULT hr = factory->QueryInterface(riid, out);
    factory->Release();
    return hr;
}

extern "C" HRESULT __stdcall DllCanUnloadNow() {
    return g_record.objects == 0 ? S_OK : S_FALSE;
}

// Per user, as on Windows.
extern "C" HRESULT __stdcall DllRegisterServer() {
    return Register(HKEY_CURRENT_USER);
}

// Both roots are cleared whatever the first one returns, since DllInstall may have registered for
// the machine. A failure for the user is reported ahead of one for the machine.
extern "C" HRESULT __stdcall DllUnregisterServer() {
    const HRESULT user = Unregister(HKEY_CURRENT_USER);
    const HRESULT machine = Unregister(HKEY_LOCAL_MACHINE);
    return FAILED(user) ? user : machine;
}

// "machine" registers (or removes) the classes for every user, under
// HKLM\Software\Classes, which is where Wine looks them up; anything else
// does what DllRegisterServer and DllUnregisterServer do.
extern "C" HRESULT __stdcall DllInstall(BOOL install, LPCWSTR commandLine) {
    // The comparison ignores case, and a null command line selects the current user.
    const bool machine = commandLine != nullptr && lstrcmpiW(commandLine, kMachineInstall) == 0;
    if (install) return machine ? Register(HKEY_LOCAL_MACHINE) : Register(HKEY_CURRENT_USER);
    return machine ? Unregister(HKEY_LOCAL_MACHINE) : Unregister(HKEY_CURRENT_USER);
}

extern "C" Record* __cdecl TestExtensionRecord() {
    return &g_record;
}
