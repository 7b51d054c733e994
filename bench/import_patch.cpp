#include "import_patch.h"

namespace bench {

namespace {

// Writes one pointer into memory that may be read-only, and keeps its
// protection as it was.
void* Exchange(void** place, void* replacement) {
    DWORD protection = 0;
    if (!VirtualProtect(place, sizeof *place, PAGE_READWRITE, &protection)) return nullptr;
    void* previous = *place;
    *place = replacement;
    DWORD ignored = 0;
    VirtualProtect(place, sizeof *place, protection, &ignored);
    FlushInstructionCache(GetCurrentProcess(), place, sizeof *place);
    return previous;
}

}  // namespace

void* PatchImport(HMODULE module, const char* dll, const char* function, void* replacement) {
    BYTE* const base = reinterpret_cast<BYTE*>(module);
    if (base == nullptr) return nullptr;
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) return nullptr;
    for (const IMAGE_IMPORT_DESCRIPTOR* import =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name != 0; ++import) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + import->Name), dll) != 0) continue;
        // The names come from the lookup table, which the loader leaves as it
        // was; the addresses from the address table, which it filled.
        const DWORD lookup = import->OriginalFirstThunk ? import->OriginalFirstThunk : import->FirstThunk;
        const IMAGE_THUNK_DATA* name = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + lookup);
        IMAGE_THUNK_DATA* address = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; name->u1.AddressOfData != 0; ++name, ++address) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
            const IMAGE_IMPORT_BY_NAME* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
            if (lstrcmpA(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            return Exchange(reinterpret_cast<void**>(&address->u1.Function), replacement);
        }
    }
    return nullptr;
}

void* PatchInterfaceSlot(void* object, int slot, void* replacement) {
    void** table = *static_cast<void***>(object);
    return Exchange(&table[slot], replacement);
}

}  // namespace bench
