// The plug-in's stack protection at work: a function of code built as the
// plug-in's is (-fstack-protector-strong) that writes past its local array
// ends the process with the status of Windows' own stack checks, instead of
// returning through what it overwrote; and the guard was seeded at start-up.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

extern "C" std::uintptr_t __stack_chk_guard;

namespace {

// Writes count bytes into an array of eight. The compiler is not told where
// the pointer points, or it would cut the loop at the array's end.
__attribute__((noinline)) int FillLocal(int count) {
    char buffer[8];
    char* p = buffer;
    asm volatile("" : "+r"(p));
    for (int i = 0; i < count; ++i) p[i] = 'x';
    asm volatile("" : : "r"(p) : "memory");
    return buffer[0];
}

TEST(StackGuard, WithinTheArrayTheFunctionReturns) {
    EXPECT_EQ(FillLocal(8), 'x');
}

TEST(StackGuardDeathTest, PastTheArrayTheProcessEnds) {
    const int kStackBufferOverrun = static_cast<int>(0xC0000409);
    EXPECT_EXIT(FillLocal(64), testing::ExitedWithCode(kStackBufferOverrun), "");
}

TEST(StackGuard, SeededAtStartUp) {
    EXPECT_NE(__stack_chk_guard, 0xBB40E64Eu) << "the guard still holds its fixed value";
    EXPECT_NE(__stack_chk_guard, 0u);
}

}  // namespace
