// The benchmarks' figures: the median of the rounds' ratios and its 95 %
// interval from order statistics, and when the rounds may stop; the
// rounds' differences, and a click's account of its calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bench_stats.h"
#include "call_timing.h"
#include "click_accounting.h"

namespace {

// 1, 2, ..., n in a shuffled order, so that the interval's ends name the
// ranks that were taken and an unsorted input shows.
std::vector<double> ShuffledRanks(int n) {
    std::vector<double> values;
    for (int i = 1; i <= n; ++i) values.push_back(i);
    for (int i = 0; i < n; ++i) std::swap(values[i], values[(i * 7 + 3) % n]);
    return values;
}

struct RankCase {
    const char* name;
    int n;
    double median;
    int lowRank;  // 1-based ranks of the interval's ends
    int highRank;
    bool covers95;
};

// The ranks of the distribution-free 95 % interval of a median, as the
// binomial tables give them: the widest pair whose tails hold at most 2.5 %
// each.
TEST(MedianInterval, TakesTheOrderStatisticsOfTheBinomialTables) {
    const RankCase cases[] = {
        {"one value: no interval, the value itself", 1, 1, 1, 1, false},
        {"five values: 2 x 1/32 > 5 %, min and max only", 5, 3, 1, 5, false},
        {"six values: the smallest sample with an interval", 6, 3.5, 1, 6, true},
        {"ten values", 10, 5.5, 2, 9, true},
        {"twenty values", 20, 10.5, 6, 15, true},
        {"a hundred values", 100, 50.5, 40, 61, true},
        {"past where 0.5^n underflows", 2000, 1000.5, 956, 1045, true},
    };
    for (const RankCase& c : cases) {
        const bench::Interval interval = bench::MedianInterval(ShuffledRanks(c.n));
        EXPECT_EQ(interval.rounds, c.n) << c.name;
        EXPECT_DOUBLE_EQ(interval.median, c.median) << c.name;
        EXPECT_DOUBLE_EQ(interval.lo, c.lowRank) << c.name;
        EXPECT_DOUBLE_EQ(interval.hi, c.highRank) << c.name;
        EXPECT_EQ(interval.covers95, c.covers95) << c.name;
    }
}

TEST(MedianInterval, OfNothingIsEmpty) {
    const bench::Interval interval = bench::MedianInterval({});
    EXPECT_EQ(interval.rounds, 0);
    EXPECT_FALSE(interval.covers95);
    EXPECT_DOUBLE_EQ(bench::RelativeHalfWidth(interval), 1);
}

// The figure pairs each round's two times: a slow round for both set-ups is
// a ratio of 1, not a reason to compare one set-up's slow round with the
// other's fast one.
TEST(RatioInterval, PairsTheRoundsBeforeTakingTheMedian) {
    const std::vector<double> ours = {1, 10, 100, 2, 20, 200};
    const std::vector<double> base = {1, 5, 100, 2, 10, 200};
    const bench::Interval interval = bench::RatioInterval(ours, base);
    EXPECT_EQ(interval.rounds, 6);
    // The ratios 1, 2, 1, 1, 2, 1; the medians of the times would give 2.
    EXPECT_DOUBLE_EQ(interval.median, 1);
    EXPECT_DOUBLE_EQ(interval.lo, 1);
    EXPECT_DOUBLE_EQ(interval.hi, 2);
}

TEST(RelativeHalfWidth, IsHalfTheIntervalAgainstItsMedian) {
    // 101 ratios 0.98 .. 1.02 in steps of 0.0004: the interval of ranks 41
    // and 61.
    std::vector<double> ours, base;
    for (int i = 0; i < 101; ++i) {
        ours.push_back(0.98 + 0.0004 * i);
        base.push_back(1);
    }
    const bench::Interval interval = bench::RatioInterval(ours, base);
    EXPECT_NEAR(interval.median, 1.0, 1e-12);
    EXPECT_NEAR(bench::RelativeHalfWidth(interval), (0.0004 * 60 - 0.0004 * 40) / 2, 1e-12);
}

struct SettledCase {
    const char* name;
    int rounds;
    double spread;  // ratios spread evenly over 1 +- spread
    bool settled;
};

TEST(Settled, NeedsEnoughRoundsAndANarrowInterval) {
    const SettledCase cases[] = {
        {"narrow but too few rounds", bench::kMinRounds - 1, 0.001, false},
        {"narrow with enough rounds", bench::kMinRounds, 0.001, true},
        {"enough rounds but wide", 200, 0.2, false},
        {"many rounds of a moderate spread", 400, 0.015, true},
    };
    for (const SettledCase& c : cases) {
        std::vector<double> ours, base;
        for (int i = 0; i < c.rounds; ++i) {
            ours.push_back(100 * (1 - c.spread + 2 * c.spread * i / (c.rounds - 1)));
            base.push_back(100);
        }
        EXPECT_EQ(bench::Settled(ours, base), c.settled) << c.name;
    }
}

// An extra time is the median of the rounds' own differences, as a ratio is
// of their ratios: a round slow for both set-ups adds nothing.
TEST(Differences, PairsTheRoundsAndStopsAtTheShorterSeries) {
    const std::vector<double> ours = {10, 110, 12, 1000, 11, 13, 99};
    const std::vector<double> base = {9, 100, 10, 1000, 10, 10};
    const std::vector<double> expected = {1, 10, 2, 0, 1, 3};
    EXPECT_EQ(bench::Differences(ours, base), expected);
    const bench::Interval interval = bench::MedianInterval(bench::Differences(ours, base));
    EXPECT_DOUBLE_EQ(interval.median, 1.5);
    EXPECT_DOUBLE_EQ(interval.lo, 0);
    EXPECT_DOUBLE_EQ(interval.hi, 10);
}

TEST(Scaled, ScalesTheFigureAndBothEnds) {
    const bench::Interval interval = bench::Scaled({0.002, 0.001, 0.004, 30, true}, 100);
    EXPECT_DOUBLE_EQ(interval.median, 0.2);
    EXPECT_DOUBLE_EQ(interval.lo, 0.1);
    EXPECT_DOUBLE_EQ(interval.hi, 0.4);
    EXPECT_EQ(interval.rounds, 30);
    EXPECT_TRUE(interval.covers95);
}

bench::ClickRecord Click(double phase, double hostCall, double shellCall) {
    bench::ClickRecord record;
    record.phaseUs[bench::kToMenuCall] = phase;
    record.slotUs[bench::kToMenuCall][bench::kGetAttachPaths] = hostCall;
    record.calls[bench::kToMenuCall][bench::kGetAttachPaths] = 1;
    record.slotUs[bench::kToMenuCall][bench::kDesktopParse] = shellCall;
    record.calls[bench::kToMenuCall][bench::kDesktopParse] = 1;
    // The same slot in another phase is not this phase's.
    record.slotUs[bench::kMenuUp][bench::kDesktopParse] = 1000;
    return record;
}

// What the calls leave of a phase is its own code: the phase less its own
// phase's calls, whatever the other phases hold.
TEST(ClickAccount, TheRestIsThePhaseLessItsCalls) {
    EXPECT_DOUBLE_EQ(bench::Rest(Click(100, 12, 80), bench::kToMenuCall), 8);
    EXPECT_DOUBLE_EQ(bench::Rest(Click(100, 12, 80), bench::kMenuUp), -1000);
    EXPECT_DOUBLE_EQ(bench::Rest(Click(100, 12, 80), bench::kToHook), 0);
}

// A turn's record takes each figure's median over the clicks on its own: one
// click slow in the shell does not move the host's figure.
TEST(ClickAccount, TheTurnsRecordIsTheMedianOfEachFigure) {
    const bench::ClickRecord median =
        bench::MedianRecord({Click(100, 12, 80), Click(900, 14, 870), Click(110, 13, 90)});
    EXPECT_DOUBLE_EQ(median.phaseUs[bench::kToMenuCall], 110);
    EXPECT_DOUBLE_EQ(median.slotUs[bench::kToMenuCall][bench::kGetAttachPaths], 13);
    EXPECT_DOUBLE_EQ(median.slotUs[bench::kToMenuCall][bench::kDesktopParse], 90);
    EXPECT_EQ(median.calls[bench::kToMenuCall][bench::kDesktopParse], 1);
    EXPECT_DOUBLE_EQ(median.slotUs[bench::kMenuUp][bench::kDesktopParse], 1000);
    EXPECT_DOUBLE_EQ(bench::Rest(median, bench::kToMenuCall), 7);
}

// Waits for at least us µs of the processor's counter.
void Spin(double us) {
    const unsigned long long end = bench::Ticks() + static_cast<unsigned long long>(us * bench::TicksPerUs());
    while (bench::Ticks() < end) {
    }
}

// The timing of one click: each call counted once, in the phase it started
// in; a call inside a timed call is the outer call's; nothing outside a
// click; a call that the click's end falls into counts up to the end.
TEST(ClickTiming, CountsEachOutermostCallInItsPhase) {
    {
        bench::Span before(bench::kGetCursorPos);  // not in a click
    }
    bench::BeginClick();
    Spin(50);
    bench::MarkPressTaken();
    {
        bench::Span outer(bench::kDesktopParse);
        Spin(200);
        bench::Span inner(bench::kFolderParse);
        Spin(100);
    }
    bench::MarkPressTaken();  // only the first mark counts
    bench::MarkMenuCall();
    {
        bench::Span across(bench::kCallWindowProc);
        Spin(100);
        bench::EndClick();
        // Long beside the bound below, which a loaded machine's preemption of
        // the spins before it must not reach.
        Spin(60000);
    }
    const bench::ClickRecord record = bench::LastClick();
    EXPECT_EQ(record.calls[bench::kToHook][bench::kGetCursorPos], 0);
    EXPECT_EQ(record.calls[bench::kToMenuCall][bench::kDesktopParse], 1);
    EXPECT_EQ(record.calls[bench::kToMenuCall][bench::kFolderParse], 0);
    EXPECT_EQ(record.calls[bench::kMenuUp][bench::kCallWindowProc], 1);
    EXPECT_GE(record.phaseUs[bench::kToHook], 50);
    EXPECT_GE(record.slotUs[bench::kToMenuCall][bench::kDesktopParse], 300);
    EXPECT_LE(record.slotUs[bench::kToMenuCall][bench::kDesktopParse], record.phaseUs[bench::kToMenuCall]);
    EXPECT_GE(record.slotUs[bench::kMenuUp][bench::kCallWindowProc], 100);
    EXPECT_LE(record.slotUs[bench::kMenuUp][bench::kCallWindowProc], record.phaseUs[bench::kMenuUp]);
    EXPECT_LT(record.phaseUs[bench::kMenuUp], 50000);
}

// A menu called for with no press taken first (the menu key's road) leaves
// the hook's phase empty.
TEST(ClickTiming, AMenuCallWithoutAPressLeavesThatPhaseEmpty) {
    bench::BeginClick();
    Spin(20);
    bench::MarkMenuCall();
    Spin(20);
    bench::EndClick();
    const bench::ClickRecord record = bench::LastClick();
    EXPECT_GE(record.phaseUs[bench::kToHook], 20);
    EXPECT_DOUBLE_EQ(record.phaseUs[bench::kToMenuCall], 0);
    EXPECT_GE(record.phaseUs[bench::kMenuUp], 20);
}

}  // namespace
