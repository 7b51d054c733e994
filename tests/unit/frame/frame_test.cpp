// The plug-in's exported entry points as the host calls them (through the
// built DLL, caller-cleans), and the binding of the host API against a host
// that exports all of it.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "host_api.h"
#include "stand_in_host.h"

namespace {

typedef int(__cdecl* OnHandleEventFn)(DWORD, DWORD, DWORD, void*);
typedef void(__cdecl* OnCmdProcFn)(DWORD, DWORD, DWORD, void*);

const size_t kRecordSize = 21384 + 200;
const unsigned char kUntouched = 0xFF;

template <class Fn>
Fn Export(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

class EntryPoints : public testing::Test {
protected:
    static void SetUpTestSuite() { plugin_ = host::LoadPlugin(); }
    static void TearDownTestSuite() { host::UnloadPlugin(); }

    void SetUp() override {
        ASSERT_NE(plugin_, nullptr) << "the plug-in DLL did not load";
        onHandleEvent_ = Export<OnHandleEventFn>(plugin_, "EDH_OnHandleEvent");
        onCmdProc_ = Export<OnCmdProcFn>(plugin_, "EDH_OnCmdProc");
        ASSERT_NE(onHandleEvent_, nullptr);
        ASSERT_NE(onCmdProc_, nullptr);
    }

    static std::vector<unsigned char> FreshRecord() { return std::vector<unsigned char>(kRecordSize, kUntouched); }

    static HMODULE plugin_;
    OnHandleEventFn onHandleEvent_ = nullptr;
    OnCmdProcFn onCmdProc_ = nullptr;
};

HMODULE EntryPoints::plugin_ = nullptr;

struct Field {
    const char* name;
    size_t offset;
    size_t room;
    std::string bytes;  // the text without its terminator
};

// "添付ファイルの右クリックメニュー拡張" as code page 932 bytes.
const unsigned char kDescription[] = {0x93, 0x59, 0x95, 0x74, 0x83, 0x74, 0x83, 0x40, 0x83, 0x43, 0x83, 0x8B,
                                      0x82, 0xCC, 0x89, 0x45, 0x83, 0x4E, 0x83, 0x8A, 0x83, 0x62, 0x83, 0x4E,
                                      0x83, 0x81, 0x83, 0x6A, 0x83, 0x85, 0x81, 0x5B, 0x8A, 0x67, 0x92, 0xA3};

std::string ReadText(const std::vector<unsigned char>& record, size_t offset) {
    return std::string(reinterpret_cast<const char*>(record.data() + offset));
}

// The record exactly as the host must find it after event 1000: the value,
// each text with its terminator, and every other byte as the host left it.
std::vector<unsigned char> ExpectedRecord(const std::vector<Field>& fields) {
    std::vector<unsigned char> expected(kRecordSize, kUntouched);
    const unsigned char value[] = {0x0A, 0x00, 0x00, 0x00};
    std::memcpy(expected.data(), value, sizeof value);
    for (const Field& field : fields) {
        std::memcpy(expected.data() + field.offset, field.bytes.data(), field.bytes.size());
        expected[field.offset + field.bytes.size()] = 0;
    }
    return expected;
}

TEST_F(EntryPoints, Event1000FillsTheRecordByteForByte) {
    std::vector<unsigned char> record = FreshRecord();
    EXPECT_EQ(onHandleEvent_(0, 1000, 0, record.data()), 0);

    // The author's fields are ours to choose: read back, then checked for fit.
    const std::vector<Field> fields = {
        {"name", 4, 100, "Quillobrante+"},
        {"version", 104, 100, "Ver 0.001b"},
        {"date", 204, 100, "Apr 25 2009"},
        {"author", 304, 100, ReadText(record, 304)},
        {"contact", 404, 100, ReadText(record, 404)},
        {"home page", 504, 100, ReadText(record, 504)},
        {"description", 604, 10240, std::string(reinterpret_cast<const char*>(kDescription), sizeof kDescription)},
        {"empty 10844", 10844, 100, ""},
        {"empty 10944", 10944, 10240, ""},
        {"empty 21184", 21184, 100, ""},
        {"empty 21284", 21284, 100, ""},
        {"empty 21384", 21384, 100, ""},
    };
    for (const Field& field : fields) {
        EXPECT_LT(field.bytes.size() + 1, field.room + 1) << field.name << " does not fit its field";
        EXPECT_EQ(record[field.offset + field.bytes.size()], 0) << field.name << " has no terminator";
    }
    EXPECT_FALSE(fields[3].bytes.empty()) << "author";
    EXPECT_NE(fields[4].bytes.find("@example.org"), std::string::npos) << fields[4].bytes;
    EXPECT_NE(fields[5].bytes.find("example.org"), std::string::npos) << fields[5].bytes;

    const std::vector<unsigned char> expected = ExpectedRecord(fields);
    for (size_t i = 0; i < kRecordSize; ++i) {
        ASSERT_EQ(record[i], expected[i]) << "byte at offset " << i;
    }
}

TEST_F(EntryPoints, Event1000LeavesTheBytesBehindEachTerminator) {
    std::vector<unsigned char> record = FreshRecord();
    onHandleEvent_(0, 1000, 0, record.data());
    const struct {
        size_t terminator;
        size_t untouchedUpTo;  // exclusive
    } rows[] = {{17, 104},      {114, 204},     {215, 304},     {640, 10844},        {10844, 10944},
                {10944, 21184}, {21184, 21284}, {21284, 21384}, {21384, kRecordSize}};
    for (const auto& row : rows) {
        EXPECT_EQ(record[row.terminator], 0) << "terminator at " << row.terminator;
        for (size_t i = row.terminator + 1; i < row.untouchedUpTo; ++i) {
            ASSERT_EQ(record[i], kUntouched) << "byte " << i << " behind the terminator at " << row.terminator;
        }
    }
}

TEST_F(EntryPoints, OtherEventsWriteNothing) {
    const struct {
        const char* name;
        DWORD code;
    } rows[] = {
        {"0", 0}, {"999", 999}, {"1001", 1001}, {"all bits set", 0xFFFFFFFFu}, {"1000 in the low half", 0x000103E8u}};
    for (const auto& row : rows) {
        std::vector<unsigned char> record = FreshRecord();
        EXPECT_EQ(onHandleEvent_(0x12345678, row.code, 0x9ABCDEF0, record.data()), 0) << row.name;
        EXPECT_EQ(record, FreshRecord()) << row.name;
    }
}

TEST_F(EntryPoints, TwoCallsLeaveTheRecordAsOneDoes) {
    std::vector<unsigned char> once = FreshRecord();
    onHandleEvent_(0, 1000, 0, once.data());
    std::vector<unsigned char> twice = FreshRecord();
    onHandleEvent_(0, 1000, 0, twice.data());
    onHandleEvent_(0, 1000, 0, twice.data());
    EXPECT_EQ(once, twice);
}

TEST_F(EntryPoints, Event1000WithoutARecordWritesNothing) {
    EXPECT_EQ(onHandleEvent_(0, 1000, 0, nullptr), 0);
}

TEST_F(EntryPoints, CommandCallbackChangesNothing) {
    std::vector<unsigned char> record = FreshRecord();
    onCmdProc_(1000, 1000, 1000, record.data());
    onCmdProc_(0, 0, 0, nullptr);
    EXPECT_EQ(record, FreshRecord());
}

// The host's functions in the order the plug-in looks them up, written out
// here from the host API's own list rather than taken from the plug-in's
// table: slot i of HostApi holds the i-th of them.
const char* const kLookupOrder[] = {
    "EDA_AppendMessage",      "EDA_MakeLoginURLEncoding",
    "EDA_ReceiveArticleBbs",  "EDA_GetWebDataEx",
    "EDA_ReleaseEdmaxBuffer", "EDA_DispMessageOnStatusBar",
    "EDA_WebLogin",           "EDA_GetAindexFolderPath",
    "EDA_ListUpFiles",        "EDA_ListUpAllFiles",
    "EDA_GetLayoutParam",     "EDA_SetLayoutParam",
    "EDA_GetListColumnWidth", "EDA_SetListColumnWidth",
    "EDA_SetListColumnName",  "EDA_GetCurrentCtxpath",
    "EDA_OpenTheUrl",         "EDA_ConvUtf8ToSjis",
    "EDA_GetTempID",          "EDA_GetPointedUrl",
    "EDA_GetPointedMailAdr",  "EDA_GetPointedMessageId",
    "EDA_GetMessageCount",    "EDA_GetNextMessagePath",
    "EDA_GetMessage",         "EDA_ReplaceMessage",
    "EDA_ReDispListAndView",  "EDA_SelectMessage",
    "EDA_CopyMessage",        "EDA_MoveMessage",
    "EDA_DeleteMessage",      "EDA_OpenAllThread",
    "EDA_CloseAllThread",     "EDA_CompactCurrentFolder",
    "EDA_GetStaticWindows",   "EDA_GetTempWindows",
    "EDA_RunMacro",           "EDA_GetCurAdrInfo",
    "EDA_SetCurAdrInfo",      "EDA_GetAttachPaths",
    "EDA_AppendAttachPaths",  "EDA_DeleteAttachPath",
    "EDA_GetEditCount",       "EDA_GetEditText",
    "EDA_SetEditText",        "EDA_IsCommunicatingNow",
    "EDA_GetEdmaxVersion",
};
const size_t kLookupCount = sizeof kLookupOrder / sizeof kLookupOrder[0];

template <class Fn>
FARPROC AsProc(Fn fn) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(fn));
}

TEST(BindHostApi, BindsEverySlotAgainstAFullHost) {
    ASSERT_EQ(kLookupCount, 47u);
    ASSERT_EQ(static_cast<size_t>(kHostFunctionCount), kLookupCount);
    ASSERT_EQ(sizeof(HostApi), kLookupCount * sizeof(FARPROC)) << "one slot per host function, nothing else";
    ASSERT_TRUE(BindHostApi());
    const FARPROC* slots = reinterpret_cast<const FARPROC*>(&g_hostApi);
    HMODULE self = GetModuleHandleW(nullptr);
    for (size_t i = 0; i < kLookupCount; ++i) {
        SCOPED_TRACE(kLookupOrder[i]);
        EXPECT_STREQ(kHostFunctionNames[i], kLookupOrder[i]) << "looked up at position " << i;
        const FARPROC exported = GetProcAddress(self, kLookupOrder[i]);
        ASSERT_NE(exported, nullptr) << "the stand-in host does not export it";
        EXPECT_EQ(slots[i], exported) << "slot " << i << " does not hold it";
    }

    // The four slots that are called, by their names in HostApi: each at its
    // place in the list, holding the host's function of that name.
    const struct {
        const char* name;
        size_t position;
        size_t offset;
        FARPROC bound;
    } called[] = {
        {"EDA_ReleaseEdmaxBuffer", 4, offsetof(HostApi, EDA_ReleaseEdmaxBuffer),
         AsProc(g_hostApi.EDA_ReleaseEdmaxBuffer)},
        {"EDA_GetStaticWindows", 34, offsetof(HostApi, EDA_GetStaticWindows), AsProc(g_hostApi.EDA_GetStaticWindows)},
        {"EDA_GetTempWindows", 35, offsetof(HostApi, EDA_GetTempWindows), AsProc(g_hostApi.EDA_GetTempWindows)},
        {"EDA_GetAttachPaths", 39, offsetof(HostApi, EDA_GetAttachPaths), AsProc(g_hostApi.EDA_GetAttachPaths)},
    };
    for (const auto& row : called) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(kLookupOrder[row.position], row.name);
        EXPECT_EQ(row.offset, row.position * sizeof(FARPROC)) << "the slot is not at its place";
        EXPECT_EQ(row.bound, GetProcAddress(self, row.name));
    }

    // The typed slots are the host's own functions.
    HWND a = nullptr, b = nullptr, c = nullptr;
    host::ClearCalls();
    g_hostApi.EDA_GetTempWindows(&a, &b, &c);
    EXPECT_EQ(host::CountCalls("EDA_GetTempWindows"), 1);
}

}  // namespace
