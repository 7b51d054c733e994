// A menu server that says it is ready and then never reads its requests nor
// answers them: the client's every wait on it, the writing of a request
// included, must end within its bound. It lives until it is ended.

#include <windows.h>

#include <cstdint>

int main() {
    // "Ready" as the real server says it: the header (mark "QSM1", kind 6,
    // id 0, 16 bytes) and 16 bytes of zeros, little-endian.
    const uint32_t ready[8] = {0x314D5351, 6, 0, 16, 0, 0, 0, 0};
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), ready, sizeof ready, &written, nullptr);
    Sleep(INFINITE);
    return 0;
}
