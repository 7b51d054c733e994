// The hook procedure's entry, the one piece of the hook that the system
// calls. It calls the hook's work (HandleHookMessage) and returns as a hook
// procedure does, except when the plug-in held a reference on its own module
// for a menu or a command: then the outermost call leaves through code in the
// relay's memory, which drops that reference once nothing of the plug-in is
// on the stack any more. The host may have unloaded the plug-in meanwhile;
// only that last FreeLibrary then unloads it.

#include <windows.h>

#include "hook.h"
#include "module_hold.h"

#if !defined(__GNUC__) || !defined(__i386__)
#error "the hook procedure's entry is written for GCC on 32-bit x86"
#endif

extern "C" {

// Where the entry leaves to in place of its return; null for the return.
void* g_hookExit = nullptr;

// Hook procedures of the plug-in's own running on this thread, the outermost
// included.
static int g_hookDepth = 0;

LRESULT QuilloHookCall(int code, WPARAM wParam, LPARAM lParam) {
    ++g_hookDepth;
    const LRESULT result = HandleHookMessage(code, wParam, lParam);
    // Only the outermost call may let the module go: a nested one returns
    // into plug-in code.
    if (--g_hookDepth == 0) g_hookExit = TakeHookExit();
    return result;
}

// Stack on entry: [esp] the return address, [esp+4] code, [esp+8] wParam,
// [esp+12] lParam. The three arguments are passed on as they came (each push
// moves the next one to the same offset); C symbols carry a leading
// underscore on this target.
__attribute__((naked)) LRESULT CALLBACK GetMsgProc(int, WPARAM, LPARAM) {
    asm("pushl 12(%esp)\n\t"
        "pushl 12(%esp)\n\t"
        "pushl 12(%esp)\n\t"
        "call _QuilloHookCall\n\t"
        "addl $12, %esp\n\t"
        "movl _g_hookExit, %ecx\n\t"
        "testl %ecx, %ecx\n\t"
        "jnz 1f\n\t"
        "ret $12\n"
        "1:\n\t"
        "movl $0, _g_hookExit\n\t"
        "jmp *%ecx\n\t");
}

}  // extern "C"
