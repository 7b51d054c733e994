#pragma once

// Sees what leaves the host thread's queue before the plug-in's hook can
// change it: a WH_GETMESSAGE hook installed after the plug-in's is called
// before it. Records the keys, context menus and right button presses that
// are removed from the queue.

#include <windows.h>

#include <vector>

namespace e2e {

class QueueSpy {
public:
    QueueSpy() {
        Instance() = this;
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, Proc, nullptr, GetCurrentThreadId());
    }
    ~QueueSpy() {
        if (hook_) UnhookWindowsHookEx(hook_);
        Instance() = nullptr;
    }
    QueueSpy(const QueueSpy&) = delete;
    QueueSpy& operator=(const QueueSpy&) = delete;

    bool Installed() const { return hook_ != nullptr; }
    void Clear() { seen_.clear(); }
    // Messages of that kind removed from the queue, and of those the ones
    // with that wParam.
    int Count(UINT msg) const {
        int n = 0;
        for (const MSG& m : seen_) n += m.message == msg;
        return n;
    }
    int Count(UINT msg, WPARAM wParam) const {
        int n = 0;
        for (const MSG& m : seen_) n += m.message == msg && m.wParam == wParam;
        return n;
    }

private:
    static QueueSpy*& Instance() {
        static QueueSpy* instance = nullptr;
        return instance;
    }
    static bool Recorded(UINT msg) {
        return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || msg == WM_CONTEXTMENU ||
               (msg >= WM_RBUTTONDOWN && msg <= WM_RBUTTONDBLCLK);
    }
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam) {
        QueueSpy* spy = Instance();
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        if (code >= 0 && wParam == PM_REMOVE && spy && Recorded(msg->message)) spy->seen_.push_back(*msg);
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    HHOOK hook_ = nullptr;
    std::vector<MSG> seen_;
};

}  // namespace e2e
