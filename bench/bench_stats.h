#pragma once

// Timing and the summary figures shared by the benchmarks.
//
// Every figure compares two set-ups measured side by side in interleaved
// rounds: round i gives one time for ours and one for the base it is held
// against. The figure is the median of the rounds' ratios ours[i] / base[i],
// with the distribution-free 95 % interval of that median read off the
// ratios' order statistics: it needs no assumption about how the noise of a
// shared machine is shaped, and the same rounds always give the same interval.

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

// The half-width that a figure's interval is run down to, relative to the
// figure itself.
const double kTargetHalfWidth = 0.01;
// Below 6 rounds no pair of order statistics covers the median with 95 %; a
// few more keep an early lucky streak from ending the run.
const int kMinRounds = 12;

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

// The median with its 95 % interval [lo, hi].
struct Interval {
    double median;
    double lo;
    double hi;
    int rounds;
    // False when there are too few values for a 95 % interval; lo and hi are
    // then the smallest and the largest value.
    bool covers95;
};

// The interval [x(k), x(n+1-k)] of the sorted values x(1) <= ... <= x(n) with
// the largest k for which P(Binomial(n, 1/2) <= k-1) <= 2.5 %: the median lies
// below x(k) only when at most k-1 values do, so the interval holds it with
// at least 95 %.
inline Interval MedianInterval(std::vector<double> values) {
    Interval interval = {0, 0, 0, static_cast<int>(values.size()), false};
    const int n = interval.rounds;
    if (n == 0) return interval;
    std::sort(values.begin(), values.end());
    interval.median = Median(values);
    // Binomial probabilities in logarithms: 0.5^n underflows past n = 1074.
    const double logHalfToN = n * std::log(0.5);
    const double logNFactorial = std::lgamma(n + 1.0);
    double below = 0;  // P(Binomial(n, 1/2) <= k-1), growing with k
    int k = 0;
    for (int i = 0; i < n / 2; ++i) {
        below += std::exp(logNFactorial - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) + logHalfToN);
        if (below > 0.025) break;
        k = i + 1;
    }
    interval.covers95 = k > 0;
    const int lowRank = k > 0 ? k : 1;
    interval.lo = values[lowRank - 1];
    interval.hi = values[n - lowRank];
    return interval;
}

// The rounds' ratios, round by round.
inline std::vector<double> Ratios(const std::vector<double>& ours, const std::vector<double>& base) {
    std::vector<double> ratios;
    const size_t n = std::min(ours.size(), base.size());
    for (size_t i = 0; i < n; ++i) ratios.push_back(base[i] > 0 ? ours[i] / base[i] : 0);
    return ratios;
}

// The rounds' differences ours[i] - base[i], round by round: for a part of
// the time that both set-ups spend, or a time of one set-up against zero.
inline std::vector<double> Differences(const std::vector<double>& ours, const std::vector<double>& base) {
    std::vector<double> differences;
    const size_t n = std::min(ours.size(), base.size());
    for (size_t i = 0; i < n; ++i) differences.push_back(ours[i] - base[i]);
    return differences;
}

inline Interval RatioInterval(const std::vector<double>& ours, const std::vector<double>& base) {
    return MedianInterval(Ratios(ours, base));
}

// The interval in other units: each figure times factor (> 0).
inline Interval Scaled(Interval interval, double factor) {
    interval.median *= factor;
    interval.lo *= factor;
    interval.hi *= factor;
    return interval;
}

// Half the interval's width, relative to its median; 1 when nothing is known.
inline double RelativeHalfWidth(const Interval& interval) {
    if (!interval.covers95 || interval.median <= 0) return 1;
    return (interval.hi - interval.lo) / 2 / interval.median;
}

// Whether the rounds so far pin the figure down to the target half-width.
inline bool Settled(const std::vector<double>& ours, const std::vector<double>& base) {
    const Interval interval = RatioInterval(ours, base);
    return interval.rounds >= kMinRounds && RelativeHalfWidth(interval) <= kTargetHalfWidth;
}

// How long one figure may take, in µs: the given seconds, or those of
// BENCH_FIGURE_SECONDS when it is set (a quick look, or a longer and
// tighter run).
inline double FigureTimeLimitUs(double seconds) {
    const char* text = std::getenv("BENCH_FIGURE_SECONDS");
    const double fromEnvironment = text ? std::atof(text) : 0;
    return 1e6 * (fromEnvironment > 0 ? fromEnvironment : seconds);
}

// Runs rounds until the figure is settled or its time is up; round() measures
// one interleaved round and appends to ours and base.
template <typename Round>
void RunRounds(double limitUs, std::vector<double>* ours, std::vector<double>* base, Round round) {
    const double deadline = NowUs() + limitUs;
    do {
        round();
    } while (!Settled(*ours, *base) && NowUs() < deadline);
}

inline void Result(const char* name, double value) {
    std::printf("RESULT %s %.3f\n", name, value);
    std::fflush(stdout);
}

// RESULT lines for a figure and its interval's ends (name_lo, name_hi).
inline void ResultWithInterval(const char* name, const Interval& interval) {
    char key[128];
    Result(name, interval.median);
    std::snprintf(key, sizeof key, "%s_lo", name);
    Result(key, interval.lo);
    std::snprintf(key, sizeof key, "%s_hi", name);
    Result(key, interval.hi);
}

// Reports one figure from its paired rounds: a line that says the figure,
// its interval, the rounds and whether the interval came within the target
// or the time limit ended the rounds first; then RESULT lines for the ratio,
// its interval's ends (name_lo, name_hi) and the number of rounds.
inline Interval ReportRatio(const char* name, const std::vector<double>& ours, const std::vector<double>& base) {
    const Interval interval = RatioInterval(ours, base);
    const double halfWidth = RelativeHalfWidth(interval);
    if (halfWidth <= kTargetHalfWidth) {
        std::printf("  %s: %.3f, 95 %% interval %.3f .. %.3f (+-%.2f %%), %d rounds: within %.0f %%\n", name,
                    interval.median, interval.lo, interval.hi, 100 * halfWidth, interval.rounds,
                    100 * kTargetHalfWidth);
    } else {
        std::printf(
            "  %s: %.3f, 95 %% interval %.3f .. %.3f (+-%.2f %%), %d rounds: time limit reached before the "
            "interval came within %.0f %%\n",
            name, interval.median, interval.lo, interval.hi, 100 * halfWidth, interval.rounds, 100 * kTargetHalfWidth);
    }
    char key[128];
    Result(name, interval.median);
    std::snprintf(key, sizeof key, "%s_lo", name);
    Result(key, interval.lo);
    std::snprintf(key, sizeof key, "%s_hi", name);
    Result(key, interval.hi);
    std::snprintf(key, sizeof key, "%s_rounds", name);
    Result(key, interval.rounds);
    return interval;
}

}  // namespace bench
