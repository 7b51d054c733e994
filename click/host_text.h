#pragma once

#include <windows.h>

// The host's attachment path text for one click, released exactly once
// however the click ends.
class HostText {
public:
    // Asks the host for the selection of the list listFlag names (1 the main
    // window's, 0 the temporary message window's); Request asks again, a
    // text held released first.
    explicit HostText(int listFlag) { Request(listFlag); }
    ~HostText() { Release(); }
    HostText(const HostText&) = delete;
    HostText& operator=(const HostText&) = delete;
    void Request(int listFlag);
    void Release();
    const char* Get() const { return text_; }
    // No text is empty text, told without asking lstrlenA to read a null
    // pointer (it answers 0 there only by catching the fault).
    bool Empty() const { return text_ == nullptr || lstrlenA(text_) == 0; }

private:
    const char* text_ = nullptr;
    bool requested_ = false;
};
