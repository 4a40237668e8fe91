// The comparison window at the file's limit: 65,535 design points against
// their as-built survey. From the comparison made to the window's first
// paint, and other tolerances typed in the window, which mark and list the
// same pairs again.
#include "CompareData.h"
#include "plan/CompareWindow.h"
#include "plan/PlanView.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QImage>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace marvex;
using namespace marvex::bench;
using Clock = std::chrono::steady_clock;

namespace
{

// Returns the wall time of one call of run in milliseconds, measured on the steady clock.
double Ms(const std::function<void()>& run)
{
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes element size / 2 of a sorted copy; with kRuns of 5 this is the third value.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform must be set before QApplication is created, so the windows below need
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<SurveyPoint> design;
    std::vector<SurveyPoint> asBuilt;
    MakePoints(design, asBuilt);
    PlanScene plan;
    for (const SurveyPoint& p : design)
    {
        // Survey coordinates are whole millimetres and the plan works in metres, so an x of
        // 600000000 becomes 600000.0.
        const WorldPoint at{p.x / 1000.0, p.y / 1000.0};
        plan.points.push_back({at, QString::fromStdString(p.name), p.source});
        plan.places.push_back(at);
    }

    constexpr int kRuns = 5;
    std::vector<double> compare, open, paint, planPaint, tolerances;
    std::size_t rows = 0;
    for (int run = 0; run < kRuns; ++run)
    {
        // Each run pairs the points anew, because the comparison is moved into the window and is
        // not reused.
        TableComparison comparison;
        compare.push_back(
            Ms([&] { comparison = ComparePoints(design, asBuilt, CompareTolerances{}); }));
        std::unique_ptr<CCompareWindow> window;
        open.push_back(Ms([&] {
            window = std::make_unique<CCompareWindow>(std::move(comparison), plan,
                                                      QStringLiteral("design"),
                                                      QStringLiteral("asbuilt"), u',');
            window->resize(1600, 1000);
            window->show();
        }));
        // The first paint, as the user sees it.
        paint.push_back(Ms([&] {
            // A null image aborts the run, so a paint that failed never shows up as a time.
            if (window->grab().toImage().isNull())
                std::abort();
        }));
        // Of that, the plan with its arrows.
        planPaint.push_back(Ms([&] { window->Plan()->grab(); }));
        tolerances.push_back(Ms([&] {
            // The tolerance alternates between 0.03 and 0.02 from run to run, so every run changes
            // the value and forces the pairs to be marked and listed again.
            window->PlanTolerance()->setValue(run % 2 ? 0.02 : 0.03);
            window->grab();
        }));
        // The row count from the last run's window is the pair count printed in the header.
        rows = static_cast<std::size_t>(window->Pairs()->model()->rowCount());
    }
    std::printf("comparison window, %u against %u points, %zu pairs, median of %d runs:\n",
                unsigned(design.size()), unsigned(asBuilt.size()), rows, kRuns);
    std::printf("  pairing                          %8.1f ms\n", Median(compare));
    std::printf("  window made and shown            %8.1f ms\n", Median(open));
    std::printf("  its first paint                  %8.1f ms\n", Median(paint));
    std::printf("    of which the plan and arrows   %8.1f ms\n", Median(planPaint));
    std::printf("  other tolerance, list repainted  %8.1f ms\n", Median(tolerances));
    return 0;
}
