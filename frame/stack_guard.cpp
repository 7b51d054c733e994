// The guard value that code built with -fstack-protector-strong places below
// a function's local arrays and checks before the function returns, and what
// happens when the check finds it overwritten.
//
// MinGW's libssp would bring both, but it seeds the guard through advapi32's
// CryptGenRandom: a sixth system DLL imported, and a cryptographic provider
// loaded at every load of the plug-in. The guard is seeded here instead as the
// Microsoft C run time seeds its security cookie, from what kernel32 tells of
// this moment, this process and this thread, and from where the stack lies.

#include <windows.h>

#include <cstdint>

extern "C" {

// A fixed value until the seeding below replaces it.
std::uintptr_t __stack_chk_guard = 0xBB40E64E;

// A frame whose guard was overwritten cannot be trusted to return, unwind or
// report anything: the process ends at once, with the status Windows gives
// its own stack checks.
[[noreturn]] void __stack_chk_fail() {
    const UINT kStackBufferOverrun = 0xC0000409;
    TerminateProcess(GetCurrentProcess(), kStackBufferOverrun);
    __builtin_trap();
}

}  // extern "C"

namespace {

// Runs among the static constructors, before DllMain and before any protected
// function of the plug-in is entered; it must itself be unprotected, since
// the guard changes while it runs.
__attribute__((constructor, no_stack_protector)) void SeedStackGuard() {
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER counter = {};
    QueryPerformanceCounter(&counter);
    std::uintptr_t seed = now.dwLowDateTime ^ now.dwHighDateTime;
    seed ^= GetCurrentProcessId();
    seed ^= GetCurrentThreadId();
    seed ^= GetTickCount();
    seed ^= counter.LowPart ^ static_cast<DWORD>(counter.HighPart);
    seed ^= reinterpret_cast<std::uintptr_t>(&seed);
    // Never zero: a frame overwritten with zeros would pass the check.
    if (seed != 0) __stack_chk_guard = seed;
}

}  // namespace
