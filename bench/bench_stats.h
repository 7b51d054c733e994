#pragma once

// Timing and the summary figures shared by the benchmarks.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

inline double NowUs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The spread of the middle half, relative to the median: small when the
// rounds agree.
inline double RelativeSpread(std::vector<double> values) {
    if (values.size() < 4) return 1;
    std::sort(values.begin(), values.end());
    const double q1 = values[values.size() / 4];
    const double q3 = values[(values.size() * 3) / 4];
    const double median = Median(values);
    return median > 0 ? (q3 - q1) / median : 1;
}

inline void Result(const char* name, double value) {
    std::printf("RESULT %s %.3f\n", name, value);
    std::fflush(stdout);
}

}  // namespace bench
