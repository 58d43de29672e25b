#pragma once
// What the timed programs share. A comparison runs our side and its baseline in alternation for
// several rounds (the order swapped every round, so that neither side always gets the warmer
// cache or the quieter moment of a shared machine) and reports both sides' minimum and median.
// Each comparison prints one line for people and one machine line starting with "RESULT\t",
// which bench/run.sh gathers into its table:
//   RESULT <path> <ours min> <ours median> <baseline min> <baseline median> <unit> <goal>
// The goal is the largest acceptable ratio ours/baseline of the minima (the least disturbed
// figures); with no baseline ("-"), the largest acceptable minimum of ours.

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Samples {
    std::vector<double> ours, base;
};

inline double TimeMs(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// Runs both sides `rounds` times, alternating which goes first.
inline Samples Interleave(int rounds, const std::function<void()> &ours, const std::function<void()> &base)
{
    Samples s;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            s.ours.push_back(TimeMs(ours));
            s.base.push_back(TimeMs(base));
        } else {
            s.base.push_back(TimeMs(base));
            s.ours.push_back(TimeMs(ours));
        }
    }
    return s;
}

inline double Min(std::vector<double> v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A baseline that did not do its work makes every ratio meaningless: stop the program.
inline void Require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "benchmark check failed: %s\n", what);
        std::exit(3);
    }
}

// Ours against a baseline; answers whether the ratio of the minima meets the goal.
inline bool Report(const char *path, const Samples &s, double goal, const char *unit = "ms")
{
    const double om = Min(s.ours), od = Median(s.ours), bm = Min(s.base), bd = Median(s.base);
    const bool ok = om / bm <= goal;
    std::printf("%-52s ours %10.3f / %10.3f %s   baseline %10.3f / %10.3f %s   ratio %.2f / %.2f (min / median of %zu, goal <= %.2f) %s\n",
                path, om, od, unit, bm, bd, unit, om / bm, od / bd, s.ours.size(), goal, ok ? "met" : "MISSED");
    std::printf("RESULT\t%s\t%.3f\t%.3f\t%.3f\t%.3f\t%s\t%.2f\n", path, om, od, bm, bd, unit, goal);
    std::fflush(stdout);
    return ok;
}

// Ours alone against an absolute limit.
inline bool ReportAbsolute(const char *path, const std::vector<double> &ours, double limit, const char *unit = "ms")
{
    const double om = Min(ours), od = Median(ours);
    const bool ok = om <= limit;
    std::printf("%-52s ours %10.3f / %10.3f %s (min / median of %zu, goal <= %.0f %s) %s\n", path, om, od, unit, ours.size(), limit,
                unit, ok ? "met" : "MISSED");
    std::printf("RESULT\t%s\t%.3f\t%.3f\t-\t-\t%s\t%.1f\n", path, om, od, unit, limit);
    std::fflush(stdout);
    return ok;
}

} // namespace bench
