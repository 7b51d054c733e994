#include "host_api.h"

#include <cstring>

HostApi g_hostApi;

const char* const kHostFunctionNames[kHostFunctionCount] = {
#define QUILLO_HOST_NAME(name, type) #name,
    QUILLO_HOST_FUNCTIONS(QUILLO_HOST_NAME)
#undef QUILLO_HOST_NAME
};

bool BindHostApi() {
    HMODULE host = GetModuleHandleW(nullptr);
    if (host == nullptr) return false;
        // Each slot is filled under its own name; a function missing leaves its
        // slot null and the slots after it as they were.
#define QUILLO_HOST_BIND(name, type)                                                 \
    {                                                                                \
        static_assert(sizeof(type) == sizeof(FARPROC), "a slot holds one function"); \
        const FARPROC proc = GetProcAddress(host, #name);                            \
        std::memcpy(&g_hostApi.name, &proc, sizeof proc);                            \
        if (proc == nullptr) return false;                                           \
    }
    QUILLO_HOST_FUNCTIONS(QUILLO_HOST_BIND)
#undef QUILLO_HOST_BIND
    return true;
}
