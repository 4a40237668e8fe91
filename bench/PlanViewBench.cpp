// The plan window's paint at scale: one frame of 65,535 points offscreen,
// the whole plan in view and a street of it close up, beside 100 points.
// Painting asks the index for what is in view and marks each pixel once,
// so the whole view of 65,535 costs about what its pixels cost. Also the
// wait for a plan: from a table of 65,535 coordinate records to the plan
// window's first frame, as Вид > План opens it.
#include "TableFixture.h"
#include "plan/PlanView.h"
#include "plan/PlanWindow.h"
#include "table/SurveyRecord.h"
#include "table/TableDoc.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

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
std::vector<WorldPoint> MakePlaces(std::uint32_t count, double north)
{
    std::mt19937 random(2);
    std::normal_distribution<double> scatter(0, 4);
    std::uniform_real_distribution<double> along(0, 2000);
    std::vector<WorldPoint> places;
    for (std::uint32_t i = 0; i < count; ++i)
        places.push_back(
            i % 3 == 0
                ? WorldPoint{north + (i % 40) * 50 + scatter(random), 500000 + along(random)}
                : WorldPoint{north + along(random), 500000 + (i % 40) * 50 + scatter(random)});
    return places;
}

PlanScene MakeScene(std::uint32_t count)
{
    PlanScene scene;
    scene.places = MakePlaces(count, 6000000);
    for (std::uint32_t i = 0; i < count; ++i)
        scene.points.push_back({scene.places[i], QStringLiteral("P%1").arg(i + 1), i + 1});
    return scene;
}

// The same streets as a table's coordinate records, P1 to P65535; the
// table keeps whole millimetres, which end short of 2,147 km.
void MakeTable(CTableDoc& doc, std::uint32_t count)
{
    test::FillTable(doc, count);
    const std::vector<WorldPoint> places = MakePlaces(count, 1000000);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        doc.SelectRecord(i);
        const auto x = static_cast<std::int32_t>(std::lround(places[i].x * 1000));
        const auto y = static_cast<std::int32_t>(std::lround(places[i].y * 1000));
        doc.SetField(FIELD_X, &x, sizeof x);
        doc.SetField(FIELD_Y, &y, sizeof y);
    }
    doc.SelectRecord(0);
    doc.SetModifiedFlag(false);
}

// Opens the plan of doc offscreen as the program does, and waits for its
// first frame: the scene read from the table, the index built, the
// window laid out and the plan painted once, names measured.
double OpenPlan(CTableDoc& doc, QSize size, QSize& viewSize, std::size_t& points,
                std::size_t& names)
{
    const auto start = Clock::now();
    CPlanWindow window(doc);
    window.resize(size);
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    window.render(&frame);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    viewSize = window.View()->size();
    points = window.View()->Painter().PointsDrawn();
    names = window.View()->Painter().LabelsDrawn().size();
    return ms;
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

    // Open and first paint, best of 5, each a new window with nothing kept.
    CTableDoc doc;
    MakeTable(doc, 65535);
    double open = 1e9;
    std::size_t points = 0;
    std::size_t names = 0;
    QSize viewSize;
    for (int i = 0; i < 5; ++i)
        open = std::min(open, OpenPlan(doc, image.size(), viewSize, points, names));
    // Its steps alone, for where the time goes.
    PlanScene scene;
    const double read = BestMs([&] { scene = SceneOfTable(doc); }, 5);
    const double index = BestMs([&] { CPointIndex built(scene.places); }, 5);
    double first = 1e9;
    for (int i = 0; i < 5; ++i)
    {
        CPlanView view;
        view.resize(image.size());
        view.SetScene(scene, true);
        QPainter painter(&image);
        const auto start = Clock::now();
        view.Render(painter, QRectF(image.rect()));
        first = std::min(first,
                         std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("open and first paint of the plan window, 1600 x 1000 offscreen (plan %d x %d), "
                "best of 5 (ms)\n",
                viewSize.width(), viewSize.height());
    std::printf("%6u records: %7.2f (marks %zu, names %zu); of it the scene from the table "
                "%.2f, the index %.2f, the first frame %.2f\n",
                doc.GetRecordCount(), open, points, names, read, index, first);
    return 0;
}
