// The messages between the plug-in and the menu server: what one end
// encodes the other decodes to the same, and every request that is not
// exactly as it should be is refused before anything of it is used.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "server_messages.h"

namespace server_messages {
namespace {

const wchar_t kJapanese[] = L"C:\\mail\\\u898b\u7a4d\u66f8.pdf";
const wchar_t kEmoji[] = L"C:\\mail\\note \U0001F600.txt";
const wchar_t kShare[] = L"\\\\server\\share\\report.doc";

MenuRequest SampleRequest(const wchar_t* const* paths, uint32_t count) {
    MenuRequest request = {};
    request.id = 0x01020304;
    request.deadline = 0x1122334455667788ull;
    request.keys = kShift | kExtendedVerbs;
    request.point = {-1200, 345};
    request.ownerRect = {-1920, 0, -100, 1040};
    request.clientWindow = 0x00A0B0C0;
    request.dpiAwareness = 1;
    request.pathCount = count;
    request.paths = paths;
    return request;
}

// The payload of an encoded request, after its header.
std::vector<uint8_t> Payload(const MenuRequest& request) {
    Message message;
    EXPECT_TRUE(EncodeMenuRequest(request, &message));
    return std::vector<uint8_t>(message.bytes.get() + kHeaderBytes, message.bytes.get() + message.size);
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(ServerMessages, ARequestDecodesAsItWasEncoded) {
    const wchar_t* paths[] = {kJapanese, kEmoji, kShare};
    const MenuRequest sent = SampleRequest(paths, 3);
    Message message;
    ASSERT_TRUE(EncodeMenuRequest(sent, &message));
    const Header header = DecodeHeader(message.bytes.get());
    ASSERT_TRUE(HeaderIsValid(header, true));
    EXPECT_EQ(header.kind, kMenuRequest);
    EXPECT_EQ(header.id, sent.id);
    EXPECT_EQ(header.size, message.size - kHeaderBytes);

    DecodedRequest decoded;
    const char* why = DecodeMenuRequest(header.id, message.bytes.get() + kHeaderBytes, header.size, &decoded);
    ASSERT_EQ(why, nullptr) << why;
    const MenuRequest& got = decoded.request;
    EXPECT_EQ(got.id, sent.id);
    EXPECT_EQ(got.deadline, sent.deadline);
    EXPECT_EQ(got.keys, sent.keys);
    EXPECT_EQ(got.point.x, sent.point.x);
    EXPECT_EQ(got.point.y, sent.point.y);
    EXPECT_TRUE(EqualRect(&got.ownerRect, &sent.ownerRect));
    EXPECT_EQ(got.clientWindow, sent.clientWindow);
    EXPECT_EQ(got.dpiAwareness, sent.dpiAwareness);
    ASSERT_EQ(got.pathCount, 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::wstring(got.paths[i]), std::wstring(paths[i])) << "path " << i;
}

// Each row spoils one thing of a well-formed request of one path.
TEST(ServerMessages, AMalformedRequestIsRefused) {
    const wchar_t* one[] = {L"C:\\mail\\a.txt"};  // 13 characters
    const size_t kCount = 48, kFirstLength = 52, kFirstText = 56;
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    const Case cases[] = {
        {"cut inside the fixed fields", [](std::vector<uint8_t>& b) { b.resize(51); }},
        {"no path", [&](std::vector<uint8_t>& b) { Put32(b, kCount, 0); }},
        {"more paths than a menu may have", [&](std::vector<uint8_t>& b) { Put32(b, kCount, kMaxPaths + 1); }},
        {"a path more than the bytes hold", [&](std::vector<uint8_t>& b) { Put32(b, kCount, 2); }},
        {"a path count of 2^32-1", [&](std::vector<uint8_t>& b) { Put32(b, kCount, 0xFFFFFFFF); }},
        {"an empty path", [&](std::vector<uint8_t>& b) { Put32(b, kFirstLength, 0); }},
        {"a path longer than Windows allows",
         [&](std::vector<uint8_t>& b) { Put32(b, kFirstLength, kMaxPathChars + 1); }},
        {"a length past the end", [&](std::vector<uint8_t>& b) { Put32(b, kFirstLength, 14); }},
        {"a length of 2^31", [&](std::vector<uint8_t>& b) { Put32(b, kFirstLength, 0x80000000); }},
        {"a byte after the last path", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"the length cut off", [](std::vector<uint8_t>& b) { b.resize(54); }},
        {"a NUL inside the path", [&](std::vector<uint8_t>& b) { b[kFirstText + 6] = b[kFirstText + 7] = 0; }},
        {"a relative path", [&](std::vector<uint8_t>& b) { b[kFirstText + 2] = 'x'; }},
        {"unknown keys", [](std::vector<uint8_t>& b) { Put32(b, 8, 8); }},
        {"an unknown DPI awareness", [](std::vector<uint8_t>& b) { Put32(b, 44, 3); }},
        {"a rectangle turned inside out", [](std::vector<uint8_t>& b) { Put32(b, 28, static_cast<uint32_t>(-2000)); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = Payload(SampleRequest(one, 1));
        c.spoil(bytes);
        DecodedRequest decoded;
        EXPECT_NE(DecodeMenuRequest(1, bytes.data(), bytes.size(), &decoded), nullptr) << c.name;
    }
}

TEST(ServerMessages, OnlyFullPathsOfDrivesAndSharesAreTaken) {
    struct Case {
        const wchar_t* path;
        bool full;
    };
    const Case cases[] = {
        {L"C:\\a.txt", true},
        {L"z:\\", true},
        {L"\\\\server\\share\\a.txt", true},
        {L"\\\\.server\\share\\a.txt", true},
        {L"C:a.txt", false},
        {L"C:", false},
        {L"a.txt", false},
        {L"\\a.txt", false},
        {L"\\\\?\\C:\\a.txt", false},
        {L"\\\\.\\pipe\\a", false},
        {L"\\\\?", false},
        {L"\\\\\\a.txt", false},
        {L"1:\\a.txt", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFullPath(c.path, wcslen(c.path)), c.full) << std::string(c.path, c.path + wcslen(c.path));
    }
}

TEST(ServerMessages, AHeaderGoesOneWayOnly) {
    struct Case {
        const char* name;
        Header header;
        bool forServer;
        bool valid;
    };
    const uint32_t answer = static_cast<uint32_t>(kAnswerBytes - kHeaderBytes);
    const Case cases[] = {
        {"a request to the server", {kMark, kMenuRequest, 7, 100}, true, true},
        {"a request of the largest size", {kMark, kMenuRequest, 7, kMaxRequestBytes}, true, true},
        {"a request too large", {kMark, kMenuRequest, 7, kMaxRequestBytes + 1}, true, false},
        {"a request smaller than its fixed fields", {kMark, kMenuRequest, 7, 51}, true, false},
        {"another mark", {kMark + 1, kMenuRequest, 7, 100}, true, false},
        {"an answer sent to the server", {kMark, kMenuReady, 7, answer}, true, false},
        {"a request sent to the client", {kMark, kMenuRequest, 7, answer}, false, false},
        {"an answer to the client", {kMark, kMenuDone, 7, answer}, false, true},
        {"an answer of another size", {kMark, kNoMenu, 7, answer + 1}, false, false},
        {"an unknown kind", {kMark, 99, 7, answer}, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(HeaderIsValid(c.header, c.forServer), c.valid) << c.name;
}

TEST(ServerMessages, AnAnswerDecodesAsItWasEncoded) {
    const Answer sent = {kMenuDone, 0xDEADBEEF, 0x7FFF, static_cast<int32_t>(E_ACCESSDENIED), 0xFEDCBA9876543210ull};
    uint8_t bytes[kAnswerBytes];
    EncodeAnswer(sent, bytes);
    Answer got = {};
    ASSERT_TRUE(DecodeAnswer(bytes, &got));
    EXPECT_EQ(got.kind, sent.kind);
    EXPECT_EQ(got.id, sent.id);
    EXPECT_EQ(got.value, sent.value);
    EXPECT_EQ(got.result, sent.result);
    EXPECT_EQ(got.window, sent.window);
    bytes[0] ^= 1;
    EXPECT_FALSE(DecodeAnswer(bytes, &got));
}

TEST(ServerMessages, ARequestOutsideTheBoundsIsNotEncoded) {
    const std::wstring tooLong = L"C:\\" + std::wstring(kMaxPathChars, L'a');
    const wchar_t* empty[] = {L""};
    const wchar_t* longest[] = {tooLong.c_str()};
    Message message;
    EXPECT_FALSE(EncodeMenuRequest(SampleRequest(empty, 0), &message)) << "no path";
    EXPECT_FALSE(EncodeMenuRequest(SampleRequest(empty, 1), &message)) << "an empty path";
    EXPECT_FALSE(EncodeMenuRequest(SampleRequest(longest, 1), &message)) << "a path too long";
}

// The answer event's handle crosses the command line as the client wrote it;
// a command line that names it in any other form names none.
TEST(ServerMessages, TheAnswerEventIsReadBackFromTheCommandLine) {
    for (const uintptr_t value : {uintptr_t{0x4}, uintptr_t{0x1a4}, ~uintptr_t{0} >> 4}) {
        const HANDLE event = reinterpret_cast<HANDLE>(value);
        wchar_t text[64];
        ASSERT_TRUE(FormatAnswerEvent(event, text, 64));
        const std::wstring commandLine = L"\"C:\\Program Files\\quillobrante64.exe\" " + std::wstring(text);
        EXPECT_EQ(AnswerEventOf(commandLine.c_str()), event) << commandLine.c_str();
    }
    wchar_t small[8];
    EXPECT_FALSE(FormatAnswerEvent(reinterpret_cast<HANDLE>(0x1a4), small, 8)) << "no room";
    const struct {
        const char* name;
        const wchar_t* commandLine;
    } none[] = {
        {"no switch", L"\"quillobrante64.exe\""},
        {"no value", L"\"quillobrante64.exe\" --answer-event"},
        {"no space before the value", L"\"quillobrante64.exe\" --answer-event1a4"},
        {"not hexadecimal", L"\"quillobrante64.exe\" --answer-event 1g4"},
        {"upper case", L"\"quillobrante64.exe\" --answer-event 1A4"},
        {"more digits than a handle has", L"\"quillobrante64.exe\" --answer-event 123456789abcdef01"},
    };
    for (const auto& c : none) EXPECT_EQ(AnswerEventOf(c.commandLine), nullptr) << c.name;
    EXPECT_EQ(AnswerEventOf(nullptr), nullptr);
}

}  // namespace
}  // namespace server_messages
