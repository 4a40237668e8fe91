// One frame of the plan view over 65,535 points: the points in view from the
// index, their place on screen, and which labels fit; the whole plan in view
// and a zoomed-in part of it. Also the index's build and the pointer's hit
// test.
#include "plan/LabelThinning.h"
#include "plan/PlanTransform.h"
#include "plan/PointIndex.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

using namespace marvex;

namespace
{

constexpr std::uint32_t kPoints = 65535;
const ScreenRect kView{0, 0, 1600, 1000};

// A survey far from zero: streets of points with denser clusters, as a
// site's stakeout tables have them.
std::vector<WorldPoint> MakePoints()
{
    std::mt19937 random(2);
    std::normal_distribution<double> scatter(0, 4);
    std::uniform_real_distribution<double> along(0, 2000);
    std::vector<WorldPoint> points;
    for (std::uint32_t i = 0; i < kPoints; ++i)
    {
        if (i % 3 == 0)
            points.push_back({6000000 + (i % 40) * 50 + scatter(random), 500000 + along(random)});
        else
            points.push_back({6000000 + along(random), 500000 + (i % 40) * 50 + scatter(random)});
    }
    return points;
}

// A label right of its point: about 7 pixels a character of its name, one
// line of text high.
LabelBox LabelAt(ScreenPoint s, std::uint32_t id)
{
    const double characters = static_cast<double>(std::to_string(id).size() + 1);
    return {s.x + 4, s.y - 7, 7 * characters, 14};
}

struct Frame
{
    std::vector<std::uint32_t> visible;
    std::vector<LabelBox> boxes;
    std::vector<std::uint32_t> drawn;
};

void DrawFrame(const CPointIndex& index, const std::vector<WorldPoint>& points,
               const CPlanTransform& t, Frame& frame)
{
    index.Query(t.Visible(kView), frame.visible);
    frame.boxes.clear();
    for (const std::uint32_t id : frame.visible)
        frame.boxes.push_back(LabelAt(t.ToScreen(points[id]), id));
    frame.drawn = ThinLabels(frame.boxes);
}

// zoom 1: the whole plan; 16: a sixteenth of its width.
CPlanTransform View(const CPointIndex& index, double zoom)
{
    CPlanTransform t;
    t.FitAll(index.Bounds(), kView, 20);
    t.ZoomAt({kView.right / 2, kView.bottom / 2}, zoom);
    return t;
}

void BM_BuildIndex(benchmark::State& state)
{
    const std::vector<WorldPoint> points = MakePoints();
    for (auto _ : state)
    {
        CPointIndex index(points);
        benchmark::DoNotOptimize(index.Size());
    }
    state.counters["points"] = kPoints;
}

void BM_VisibleQuery(benchmark::State& state)
{
    const std::vector<WorldPoint> points = MakePoints();
    const CPointIndex index(points);
    const CPlanTransform t = View(index, static_cast<double>(state.range(0)));
    std::vector<std::uint32_t> visible;
    for (auto _ : state)
    {
        index.Query(t.Visible(kView), visible);
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["visible"] = static_cast<double>(visible.size());
}

void BM_ThinLabels(benchmark::State& state)
{
    const std::vector<WorldPoint> points = MakePoints();
    const CPointIndex index(points);
    const CPlanTransform t = View(index, static_cast<double>(state.range(0)));
    Frame frame;
    DrawFrame(index, points, t, frame);
    std::vector<std::uint32_t> drawn;
    for (auto _ : state)
    {
        drawn = ThinLabels(frame.boxes);
        benchmark::DoNotOptimize(drawn.data());
    }
    state.counters["labels"] = static_cast<double>(frame.boxes.size());
    state.counters["drawn"] = static_cast<double>(drawn.size());
}

// Query, project and thin: what a repaint asks of the core.
void BM_Frame(benchmark::State& state)
{
    const std::vector<WorldPoint> points = MakePoints();
    const CPointIndex index(points);
    const CPlanTransform t = View(index, static_cast<double>(state.range(0)));
    Frame frame;
    for (auto _ : state)
    {
        DrawFrame(index, points, t, frame);
        benchmark::DoNotOptimize(frame.drawn.data());
    }
    state.counters["visible"] = static_cast<double>(frame.visible.size());
    state.counters["drawn"] = static_cast<double>(frame.drawn.size());
}

void BM_HitTest(benchmark::State& state)
{
    const std::vector<WorldPoint> points = MakePoints();
    const CPointIndex index(points);
    const CPlanTransform t = View(index, 16);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> x(0, kView.right);
    std::uniform_real_distribution<double> y(0, kView.bottom);
    std::size_t hits = 0;
    for (auto _ : state)
    {
        hits += index.HitTest(t, {x(random), y(random)}, 6).has_value();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hit_rate"] =
        static_cast<double>(hits) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisibleQuery)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThinLabels)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTest);

BENCHMARK_MAIN();
