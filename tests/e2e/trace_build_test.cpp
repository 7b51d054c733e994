// The trace build in the stand-in host: loaded, then one right-click on a
// selected attachment with the menu closed by Escape. What it writes through
// OutputDebugStringA is caught as a debugger catches it (the exception that
// the call raises carries the text): each trace point one line after the
// plug-in's name, the steps of the click in their order. The shipped DLL,
// driven the same way, writes nothing.

#include <string>
#include <vector>

#include "plugin_host.h"

namespace e2e {
namespace {

std::vector<std::string>* g_lines = nullptr;

LONG CALLBACK CatchDebugString(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    if (record.ExceptionCode == DBG_PRINTEXCEPTION_C && g_lines != nullptr && record.NumberParameters >= 2) {
        g_lines->push_back(reinterpret_cast<const char*>(record.ExceptionInformation[1]));
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

std::string Hex(const void* value) {
    char text[16];
    wsprintfA(text, "%x", reinterpret_cast<UINT_PTR>(value));
    return text;
}

const char kName[] = "Quillobrante+: ";

class TraceBuild : public PluginHost {
protected:
    bool LoadsPlugin() const override { return false; }
    void SetUp() override {
        PluginHost::SetUp();
        g_lines = &lines_;
        handler_ = AddVectoredExceptionHandler(1, CatchDebugString);
        ASSERT_NE(handler_, nullptr);
    }
    void TearDown() override {
        PluginHost::TearDown();
        if (handler_) RemoveVectoredExceptionHandler(handler_);
        g_lines = nullptr;
    }

    // Loads the DLL of that path beside the test program, right-clicks once
    // on the selected second attachment and closes the menu.
    void LoadAndRightClick(const std::wstring& dll) {
        const std::wstring shipped = host::DefaultPluginPath();
        ASSERT_NE(host::LoadPlugin(shipped.substr(0, shipped.rfind(L'\\') + 1) + dll), nullptr) << LowBytes(dll);
        host::SelectItems(List(), {1});
        POINT pt = host::ItemPoint(List(), 1);
        const ClickOutcome click = Click(pt);
        ASSERT_EQ(click.menus, 1);
        ScreenToClient(List(), &pt);
        point_ = pt;
    }

    std::vector<std::string> lines_;
    POINT point_ = {};

private:
    void* handler_ = nullptr;
};

TEST_F(TraceBuild, WritesTheStepsOfOneRightClick) {
    LoadAndRightClick(L"debug\\quillobrante.dll");
    ASSERT_FALSE(lines_.empty()) << "the trace build wrote nothing";

    std::vector<std::string> texts;
    for (const std::string& line : lines_) {
        ASSERT_EQ(line.compare(0, sizeof kName - 1, kName), 0) << line;
        ASSERT_EQ(line.back(), '\n') << line;
        const std::string text = line.substr(sizeof kName - 1, line.size() - sizeof kName);
        for (char c : text) ASSERT_GE(static_cast<unsigned char>(c), 0x20) << "a control character in: " << text;
        texts.push_back(text);
    }

    const std::string path = LowBytes(host::AttachmentPaths()[1]);
    const std::string folder = LowBytes(host::Folder());
    char lp[16];
    wsprintfA(lp, "%x", static_cast<unsigned>(MAKELPARAM(point_.x, point_.y)));
    // Each step's line, in order: whole, or its start, or a part of it.
    enum Match { Whole, Start, Part };
    const struct {
        Match match;
        std::string text;
    } steps[] = {
        {Whole, "init: hwnd=[" + Hex(Main()) + "], hwndAttach=[" + Hex(List()) + "]"},
        {Whole, "GetMsgProc: WM_RBUTTONDOWN. wp=[0x2], lp=[0x" + std::string(lp) + "]"},
        {Start, "WM_RBUTTONDOWN. hTmpAttach=[0x"},
        {Part, ", " + path + "<CR><LF>"},
        {Start, "dirname=[" + folder},
        {Whole, "0"},
        {Whole, "GetUIObjectOf IID_IContextMenu. [0]"},
        {Whole, "QueryInterface IID_IContextMenu2. [0]"},
        {Start, "GetExplorerMenu end. ret=["},
        {Whole, "TrackPopupMenu. ret=[0]"},
    };
    size_t at = 0;
    for (const auto& step : steps) {
        bool found = false;
        for (; at < texts.size() && !found; ++at) {
            const std::string& text = texts[at];
            found = step.match == Whole   ? text == step.text
                    : step.match == Start ? text.compare(0, step.text.size(), step.text) == 0
                                          : text.find(step.text) != std::string::npos;
        }
        EXPECT_TRUE(found) << "no line \"" << step.text << "\" in its place";
    }
    if (HasFailure()) {
        for (const std::string& text : texts) ADD_FAILURE() << "written: " << text;
    }
}

TEST_F(TraceBuild, TheShippedDllWritesNothing) {
#ifdef QUILLO_TRACE
    GTEST_SKIP() << "in the trace build the DLL beside the tests writes its trace points too";
#endif
    LoadAndRightClick(L"quillobrante.dll");
    for (const std::string& line : lines_) {
        EXPECT_NE(line.compare(0, sizeof kName - 1, kName), 0) << line;
    }
}

}  // namespace
}  // namespace e2e
