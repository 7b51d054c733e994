// The trace build's formatting: each argument written by its type, whatever
// the format says of it, so that the plug-in's formats (a wide text under
// "%S" or a bare '%', a narrow one under "%S", HRESULTs under "%x" and "%d")
// can never read an argument as what it is not. Under the Western code page.

#ifndef QUILLO_TRACE
#define QUILLO_TRACE
#endif
#include "trace.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// What Trace writes for format and args, without the plug-in's name.
template <typename... Args>
std::string Line(const char* format, const Args&... args) {
    const trace::Arg list[] = {trace::ToArg(args)..., trace::MakeText("")};
    trace::Line line;
    trace::Format(line, format, list, sizeof...(Args));
    const std::string text = line.text;
    const std::string name = "Quillobrante+: ";
    if (text.compare(0, name.size(), name) != 0) return "(no name) " + text;
    return text.substr(name.size());
}

struct Row {
    const char* name;
    std::string written;
    std::string expected;
};

TEST(TraceFormat, EachArgumentByItsType) {
    const char narrow[] = "C:\\mail\\a.txt\r\nC:\\mail\\b.txt\r\n";
    const wchar_t wide[] = L"C:\\mail\\";
    const HRESULT failed = E_FAIL;
    HWND window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x1a2b));
    const WPARAM wp = 2;
    const LPARAM lp = MAKELPARAM(30, 40);
    const Row rows[] = {
        {"narrow text under %S, its line ends shown", Line("len=%d, %S", 30, narrow),
         "len=30, C:\\mail\\a.txt<CR><LF>C:\\mail\\b.txt<CR><LF>\n"},
        {"wide text under a bare %", Line("dirname=[%]", wide), "dirname=[C:\\mail\\]\n"},
        {"wide text under %s", Line("%s", wide), "C:\\mail\\\n"},
        {"text under %d", Line("%d", "seven"), "seven\n"},
        {"null texts", Line("%S %s", static_cast<const char*>(nullptr), static_cast<const wchar_t*>(nullptr)),
         "(null) (null)\n"},
        {"HRESULT under %x", Line("[%x]", failed), "[80004005]\n"},
        {"HRESULT under %d", Line("%d", failed), "-2147467259\n"},
        {"HRESULT under %u", Line("%u", failed), "2147500037\n"},
        {"S_OK", Line("GetUIObjectOf IID_IContextMenu. [%x]", S_OK), "GetUIObjectOf IID_IContextMenu. [0]\n"},
        {"window handle under %x", Line("hwnd=[%x]", window), "hwnd=[1a2b]\n"},
        {"window handle under %d", Line("%d", window), "1a2b\n"},
        {"message parameters", Line("wp=[0x%x], lp=[0x%X]", wp, lp), "wp=[0x2], lp=[0x28001E]\n"},
        {"negative int, bool, char", Line("%d %d %d", -5, true, 'A'), "-5 1 65\n"},
        {"width and size letters", Line("[%08lx] [%-5d]", 255u, 7), "[ff] [7]\n"},
        {"%% is a percent sign", Line("100%% [%d]", 1), "100% [1]\n"},
        {"more conversions than arguments", Line("%d, %S, %"), "%d, %S, %\n"},
        {"more arguments than conversions", Line("only", 1, "two"), "only\n"},
        {"a % at the end", Line("end %", 3), "end 3\n"},
        {"a conversion it does not know: a bare %", Line("%f", 1), "1f\n"},
        {"null format", Line(nullptr, 1), "(null)\n"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.written, row.expected) << row.name;
}

TEST(TraceFormat, CharactersOutsideTheCodePageAndControls) {
    // Under code page 1252: U+00E9 is a letter of it, U+AC00 is not, and
    // the best fit that would turn U+FF3C into a backslash is not taken.
    EXPECT_EQ(Line("%S", L"caf\u00e9"), "caf\xe9\n");
    EXPECT_EQ(Line("%S", L"\uac00.txt"), "<U+AC00>.txt\n");
    EXPECT_EQ(Line("%S", L"a\uff3cb"), "a<U+FF3C>b\n");
    EXPECT_EQ(Line("%S", "tab\there\x01"), "tab<0x09>here<0x01>\n");
    EXPECT_EQ(Line("%S", L"\x7f"), "<0x7f>\n");
}

TEST(TraceFormat, LongLinesAreCutShort) {
    const std::string longText(5000, 'x');
    const std::string line = Line("%S", longText.c_str());
    ASSERT_LT(line.size(), trace::Line::kCapacity);
    EXPECT_EQ(line.substr(line.size() - 4), "...\n");
    EXPECT_EQ(line.find_first_not_of('x'), line.size() - 4);
}

// What reaches OutputDebugStringA, seen as a debugger sees it: the
// exception that the call raises carries the text.
std::vector<std::string>* g_seen = nullptr;

LONG CALLBACK CatchDebugString(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    if (record.ExceptionCode == DBG_PRINTEXCEPTION_C && g_seen != nullptr && record.NumberParameters >= 2) {
        g_seen->push_back(reinterpret_cast<const char*>(record.ExceptionInformation[1]));
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(TraceFormat, WrittenAfterThePluginsName) {
    std::vector<std::string> seen;
    g_seen = &seen;
    void* handler = AddVectoredExceptionHandler(1, CatchDebugString);
    ASSERT_NE(handler, nullptr);
    Trace("TrackPopupMenu. ret=[%d]", 0);
    RemoveVectoredExceptionHandler(handler);
    g_seen = nullptr;
    EXPECT_EQ(seen, std::vector<std::string>{"Quillobrante+: TrackPopupMenu. ret=[0]\n"});
}

}  // namespace
