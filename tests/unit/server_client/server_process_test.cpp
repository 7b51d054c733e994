// The menu server's process as the 32-bit client starts it, in a 64-bit Wine
// prefix: a 64-bit program beside the client, holding nothing of the
// client's but its two pipe ends, in a job, and gone when its pipe closes.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "server_messages.h"
#include "server_process.h"

namespace {

std::wstring BesideThisProgram(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    return path.substr(0, path.rfind(L'\\') + 1) + name;
}

const std::wstring& ServerPath() {
    static const std::wstring path = BesideThisProgram(L"quillobrante64.exe");
    return path;
}

bool IsWow64(HANDLE process) {
    BOOL wow64 = FALSE;
    return IsWow64Process(process, &wow64) && wow64;
}

// Whether the process ended within ms milliseconds; its exit code in *code.
bool EndsWithin(HANDLE process, DWORD ms, DWORD* code) {
    if (WaitForSingleObject(process, ms) != WAIT_OBJECT_0) return false;
    GetExitCodeProcess(process, code);
    return true;
}

TEST(ServerProcess, IsA64BitProgramBesideThe32BitClient) {
    ASSERT_TRUE(IsWow64(GetCurrentProcess())) << "not a 64-bit prefix";
    ServerProcess server;
    ASSERT_TRUE(server.Start(ServerPath().c_str())) << GetLastError();
    EXPECT_FALSE(IsWow64(server.Process()));
    BOOL inJob = FALSE;
    EXPECT_TRUE(IsProcessInJob(server.Process(), nullptr, &inJob) && inJob);
    DWORD code = 0;
    EXPECT_FALSE(EndsWithin(server.Process(), 200, &code)) << "ended by itself with " << code;
}

// A handle of the client's that any process could inherit stays the client's:
// the server gets its two pipe ends alone.
TEST(ServerProcess, InheritsOnlyItsPipes) {
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    const HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    ServerProcess server;
    ASSERT_TRUE(server.Start(ServerPath().c_str()));
    // A child that inherits a handle has it at the same value.
    HANDLE copy = nullptr;
    const bool inherited =
        DuplicateHandle(server.Process(), event, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS) &&
        SetEvent(copy) && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    if (copy) CloseHandle(copy);
    CloseHandle(event);
    EXPECT_FALSE(inherited);
}

// Whether the server's first answer, its word that it is ready, comes within
// ms milliseconds. Ended before it is up, a process can hang under Wine
// holding what it inherited.
bool SaysItIsReady(const ServerProcess& server, DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    DWORD available = 0;
    while (PeekNamedPipe(server.FromServer(), nullptr, 0, nullptr, &available, nullptr) &&
           available < server_messages::kAnswerBytes && GetTickCount64() < end) {
        Sleep(10);
    }
    return available >= server_messages::kAnswerBytes;
}

// How the server ends: by itself once the client's end of its pipe closes,
// and with the client's holder of it in any case.
TEST(ServerProcess, EndsWhenItsClientLetsGo) {
    struct Case {
        const char* name;
        bool onlyThePipe;  // close the client's pipe ends alone, keeping the job
    };
    const Case cases[] = {{"the pipe closes", true}, {"the holder stops it", false}};
    for (const Case& c : cases) {
        ServerProcess server;
        ASSERT_TRUE(server.Start(ServerPath().c_str())) << c.name;
        HANDLE process = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), server.Process(), GetCurrentProcess(), &process, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
        if (c.onlyThePipe) {
            server.CloseChannel();
        } else {
            EXPECT_TRUE(SaysItIsReady(server, 10000)) << c.name;
            server.Stop();
        }
        // A server that is still starting (a loaded machine) reads the
        // closed pipe once it is up: the bound is for a hang, not a speed.
        DWORD code = 0;
        EXPECT_TRUE(EndsWithin(process, 10000, &code)) << c.name;
        if (c.onlyThePipe) {
            EXPECT_EQ(code, 0u) << c.name << ": ended by the job, not by itself";
        }
        CloseHandle(process);
    }
}

TEST(ServerProcess, AMissingProgramIsNotStarted) {
    ServerProcess server;
    EXPECT_FALSE(server.Start(BesideThisProgram(L"no-such-server.exe").c_str()));
    EXPECT_FALSE(server.Running());
    EXPECT_EQ(server.ToServer(), nullptr);
    EXPECT_EQ(server.FromServer(), nullptr);
}

}  // namespace
