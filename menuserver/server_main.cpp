// The menu server's entry point: a small 64-bit program that the plug-in
// starts on a 64-bit Windows, so that the Explorer menu is built and shown in
// a 64-bit process of its own (64-bit shell extensions load there, and one
// that crashes or hangs takes only this process down). Its one channel to the
// client is the pair of anonymous pipes that the client handed it as its
// standard input and output; when the client's end closes, or the client's
// process ends, the server ends too.

#include <windows.h>

#include "server_life.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return RunMenuServer();
}
