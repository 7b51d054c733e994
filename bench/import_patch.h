#pragma once

// Redirects a module's calls into another DLL: the benchmarks put timing or
// zero-cost stand-ins behind the calls that the plug-in's code makes, without
// touching that code.

#include <windows.h>

namespace bench {

// Writes replacement into module's import address table where it holds
// dll!function, and returns what it held before; null when the module does
// not import the function by name (nothing is changed then). dll is compared
// without regard to case.
void* PatchImport(HMODULE module, const char* dll, const char* function, void* replacement);

// Writes replacement into slot of an object's interface table (which every
// object of its class shares), and returns what it held before.
void* PatchInterfaceSlot(void* object, int slot, void* replacement);

}  // namespace bench
