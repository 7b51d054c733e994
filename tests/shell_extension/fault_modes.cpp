#include "fault_modes.h"

#include <windows.h>

namespace test_extension {

namespace {

const wchar_t* StepName(FaultStep step) {
    switch (step) {
        case FaultStep::Query:
            return L"query";
        case FaultStep::Draw:
            return L"draw";
        case FaultStep::Invoke:
            return L"invoke";
    }
    return L"";
}

bool Asks(const std::wstring& name, const wchar_t* fault, FaultStep step) {
    const std::wstring prefix = std::wstring(fault) + L"-" + StepName(step);
    return name.size() >= prefix.size() &&
           CompareStringOrdinal(name.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

void FaultIfAsked(const std::vector<std::wstring>& items, FaultStep step) {
    for (const std::wstring& name : items) {
        if (Asks(name, L"crash", step)) {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        }
        if (Asks(name, L"hang", step)) {
            for (;;) Sleep(INFINITE);
        }
        if (Asks(name, L"slow", step)) Sleep(kSlowStepMs);
    }
}

}  // namespace test_extension
