// The DLL's own operator new and delete, on the process heap.
//
// The compiler's C++ run time, linked statically, would bring its threads
// library and exception unwinder into the DLL, and each of them keeps a TLS
// slot or a handle of the process for good: every load and unload of the
// plug-in would cost the host a little more. The plug-in uses no exception
// and asks only for allocations that may fail (new (std::nothrow)), so these
// replacements are all it needs of that run time. Only the DLL has them; the
// tests link the plug-in's code with the compiler's own.

#include <windows.h>

#include <cstddef>
#include <new>

namespace {

void* Allocate(std::size_t size) {
    return HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
}

void Free(void* block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace

// Every allocation of the plug-in may fail: the throwing forms answer null too.
void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    Free(block);
}
void operator delete[](void* block) noexcept {
    Free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Free(block);
}
