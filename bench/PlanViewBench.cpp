// The plan window's paint at scale: one frame of 65,535 points offscreen,
// the whole plan in view and a street of it close up, beside 100 points.
// Painting asks the index for what is in view and marks each pixel once,
// so the whole view of 65,535 costs about what its pixels cost.
#include "plan/PlanView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>

using namespace marvex;
using Clock = std::chrono::steady_clock;

namespace
{

double BestMs(const std::function<void()>& run, int repeats)
{
    double best = 1e9;
    for (int i = 0; i < repeats; ++i)
    {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

// Streets of points far from zero, as a site's stakeout tables have them.
PlanScene MakeScene(std::uint32_t count)
{
    std::mt19937 random(2);
    std::normal_distribution<double> scatter(0, 4);
    std::uniform_real_distribution<double> along(0, 2000);
    PlanScene scene;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const WorldPoint at = i % 3 == 0
                                  ? WorldPoint{6000000 + (i % 40) * 50 + scatter(random),
                                               500000 + along(random)}
                                  : WorldPoint{6000000 + along(random),
                                               500000 + (i % 40) * 50 + scatter(random)};
        scene.points.push_back({at, QStringLiteral("P%1").arg(i + 1), i + 1});
        scene.places.push_back(at);
    }
    return scene;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    std::printf("plan paint, 1600 x 1000 offscreen, best of 10 (ms)\n");
    for (const std::uint32_t count : {100u, 65535u})
    {
        CPlanView view;
        view.resize(image.size());
        view.SetScene(MakeScene(count), true);
        auto paint = [&] {
            QPainter painter(&image);
            view.Render(painter, QRectF(image.rect()));
        };
        // The first frame measures the names' widths once.
        paint();
        const double whole = BestMs(paint, 10);
        const std::size_t drawnWhole = view.Painter().PointsDrawn();
        const std::size_t labelsWhole = view.Painter().LabelsDrawn().size();
        // Close up: a point in the middle, about 100 m across the view.
        view.SetCurrentRecord(count / 2);
        view.ZoomAt(*view.ScreenPosOf(count / 2),
                    view.Transform().MetresPerPixel() * image.width() / 100);
        paint();
        const double close = BestMs(paint, 10);
        std::printf("%6u points: whole plan %7.2f (marks %zu, names %zu); close up %7.2f "
                    "(marks %zu, names %zu)\n",
                    count, whole, drawnWhole, labelsWhole, close, view.Painter().PointsDrawn(),
                    view.Painter().LabelsDrawn().size());
    }
    return 0;
}
