// Binding the host API against a host that lacks one of its functions: the
// name is given at build time (first, middle or last of the lookup order).

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "host_api.h"

#ifndef MISSING_HOST_FUNCTION
#error "MISSING_HOST_FUNCTION names the host function this host lacks"
#endif

namespace {

TEST(BindHostApi, FailsAndLooksNoFurtherThanTheMissingName) {
    HMODULE self = GetModuleHandleW(nullptr);
    ASSERT_EQ(GetProcAddress(self, MISSING_HOST_FUNCTION), nullptr) << "this host must lack " << MISSING_HOST_FUNCTION;

    std::memset(&g_hostApi, 0, sizeof g_hostApi);
    EXPECT_FALSE(BindHostApi());

    const FARPROC* slots = reinterpret_cast<const FARPROC*>(&g_hostApi);
    int missing = -1;
    for (int i = 0; i < kHostFunctionCount; ++i) {
        if (std::string(kHostFunctionNames[i]) == MISSING_HOST_FUNCTION) missing = i;
    }
    ASSERT_GE(missing, 0);
    for (int i = 0; i < kHostFunctionCount; ++i) {
        if (i < missing) {
            EXPECT_EQ(slots[i], GetProcAddress(self, kHostFunctionNames[i])) << kHostFunctionNames[i];
            EXPECT_NE(slots[i], nullptr) << kHostFunctionNames[i];
        } else {
            EXPECT_EQ(slots[i], nullptr) << kHostFunctionNames[i] << " looked up after the missing name";
        }
    }
}

}  // namespace
