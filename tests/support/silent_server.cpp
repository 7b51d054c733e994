// A menu server that never reads its requests nor answers them: the client's
// every wait on it must end within its bound. It lives until it is ended.

#include <windows.h>

int main() {
    Sleep(INFINITE);
    return 0;
}
