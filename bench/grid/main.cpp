// The thumbnail grid's page work for lists of different lengths.
//
//   bench_grid [Google Benchmark options]   (other arguments are ignored)
//
// A host that answers at once (SetTN inside RequestID with a small prepared
// thumbnail) drives a grid of 5 x 4 cells shown offscreen. Measured, for lists of 100,
// 10,000 and 1,000,000 pictures:
// - page fill: a forced refill of the visible page (Repaint);
// - row scroll: one row down or up (the scroll bar's arrow), then the deferred fill,
//   which moves the cells that stay visible and asks for the new row;
// - page scroll: one page down or up, then the deferred fill of every cell.
// The cost should not depend on the list's length. The figures are printed side by
// side at the end. Nothing here passes or fails.

#include "bench/common/BenchSupport.h"
#include "bench/common/GridRig.h"
#include "controls/fundamentals/Global.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

bench::QuietServices services;

// Cells carry eight kinds of flags, as a folder of mixed pictures does.
struct Rig : bench::GridRig {
    explicit Rig(qint32 count) : bench::GridRig(services, count, {.flagKinds = 8, .borderless = true}) {}
};

void report(benchmark::State& state, const Rig& rig, qint64 requests, qint64 pages)
{
    state.counters["requests/op"] =
        benchmark::Counter(double(rig.host.requests - requests), benchmark::Counter::kAvgIterations);
    state.counters["pages/op"] = benchmark::Counter(double(rig.host.pages - pages), benchmark::Counter::kAvgIterations);
}

void BM_PageFill(benchmark::State& state)
{
    Rig rig(static_cast<qint32>(state.range(0)));
    const qint64 r0 = rig.host.requests, p0 = rig.host.pages;
    for (auto _ : state)
        rig.grid->Repaint();
    report(state, rig, r0, p0);
}

void scrollBench(benchmark::State& state, QAbstractSlider::SliderAction down, QAbstractSlider::SliderAction up)
{
    Rig rig(static_cast<qint32>(state.range(0)));
    QScrollBar* bar = rig.grid->scrollBar();
    const qint64 r0 = rig.host.requests, p0 = rig.host.pages;
    bool forward = true;
    for (auto _ : state) {
        bar->triggerAction(forward ? down : up);
        rig.settle();
        forward = !forward;
    }
    report(state, rig, r0, p0);
}

void BM_RowScroll(benchmark::State& state)
{
    scrollBench(state, QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepSub);
}

void BM_PageScroll(benchmark::State& state)
{
    scrollBench(state, QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderPageStepSub);
}

BENCHMARK(BM_PageFill)->Arg(100)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowScroll)->Arg(100)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageScroll)->Arg(100)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Keeps the real time per operation of each run (the mean of repeated runs), for the
// table at the end.
class TableReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::map<long, double>> figures; // name -> list length -> microseconds

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Single runs, or the mean of repeated ones (--benchmark_repetitions).
            const bool mean = r.run_type == Run::RT_Aggregate && r.aggregate_name == "mean";
            if ((r.run_type != Run::RT_Iteration && !mean) || r.error_occurred)
                continue;
            const std::string name = r.benchmark_name();
            const auto slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            const long length = std::atol(name.c_str() + slash + 1);
            // GetAdjustedRealTime is in the run's time unit (microseconds here).
            figures[name.substr(0, slash)][length] = r.GetAdjustedRealTime();
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    bench::printMachine("bench_grid");
    // The system's colours.
    services.contrastColor = 0x8000000Fu;
    services.edgeColor = 0x80000010u;
    // Google Benchmark takes its own options; scripts/bench hands every benchmark
    // program the same arguments, so the others are passed over.
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    tessaly::setLibraryFoundation(nullptr);

    const std::pair<const char*, const char*> rows[] = {
        {"BM_PageFill", "page fill (20 cells)"}, {"BM_RowScroll", "one-row scroll"}, {"BM_PageScroll", "one-page scroll"}};
    std::printf("\nThumbnail grid, 5 x 4 cells, microseconds per operation (real time):\n");
    std::printf("%-24s %14s %14s %14s\n", "list length", "100", "10,000", "1,000,000");
    for (const auto& [key, label] : rows) {
        const auto it = reporter.figures.find(key);
        if (it == reporter.figures.end())
            continue;
        std::printf("%-24s", label);
        for (long n : {100L, 10000L, 1000000L}) {
            const auto f = it->second.find(n);
            if (f == it->second.end())
                std::printf(" %14s", "-");
            else
                std::printf(" %14.1f", f->second);
        }
        std::printf("\n");
    }
    return 0;
}
