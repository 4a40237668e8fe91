// The names on a crowded plan, as the plan window draws them: at any zoom
// no two drawn names overlap, on the painter's boxes and on the pixels; a
// drawn name sits beside its point; a name left out collides with one drawn
// before it, so none is left out that had room; close up every name in view
// is drawn; and a renamed point's name is measured anew.
#include "AppTestSupport.h"
#include "TableFixture.h"

#include "plan/PlanView.h"
#include "plan/PlanWindow.h"
#include "table/SurveyRecord.h"
#include "table/TableDoc.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace marvex;
using namespace marvex::test;

namespace
{

constexpr std::uint32_t kColumns = 60;
constexpr std::uint32_t kRows = 50;
constexpr double kSpacing = 5; // metres between neighbours

// A record's name of varied length and script: 7, P7, Ст7, ПК7+20, WW7, and
// now and then a single letter.
std::u16string NameOf(std::uint32_t i, const std::u16string& longer)
{
    static const std::u16string kPrefixes[] = {u"", u"P", u"Ст", u"ПК", u"WW"};
    if (i % 11 == 10)
        return longer + u"iЖ.A"[i % 4];
    std::u16string name = longer + kPrefixes[i % 5];
    for (const char digit : std::to_string(i + 1))
        name += static_cast<char16_t>(digit);
    if (i % 5 == 3)
        name += u"+20";
    return name;
}

void Rename(CTableDoc& doc, const std::u16string& longer)
{
    for (std::uint32_t i = 0; i < doc.GetRecordCount(); ++i)
    {
        doc.SelectRecord(i);
        const std::u16string name = NameOf(i, longer);
        doc.SetField(FIELD_NAME, name.c_str(), static_cast<unsigned>(name.size() + 1));
    }
}

// 3,000 points of a stakeout grid 5 m apart, each up to 1.5 m off its place.
void MakeTable(CTableDoc& doc)
{
    FillTable(doc, kColumns * kRows);
    std::mt19937 random(7);
    const auto off = [&random] { return static_cast<double>(random() % 3001) / 1000 - 1.5; };
    for (std::uint32_t i = 0; i < doc.GetRecordCount(); ++i)
    {
        doc.SelectRecord(i);
        const double x = 500000 + (i / kColumns) * kSpacing + off();
        const double y = 300000 + (i % kColumns) * kSpacing + off();
        const auto xMm = static_cast<std::int32_t>(std::lround(x * 1000));
        const auto yMm = static_cast<std::int32_t>(std::lround(y * 1000));
        doc.SetField(FIELD_X, &xMm, sizeof xMm);
        doc.SetField(FIELD_Y, &yMm, sizeof yMm);
    }
    Rename(doc, u"");
}

struct Name
{
    std::uint32_t index = 0; // in the scene
    QPointF point;           // its point on screen
    QRectF box;              // where its name goes
    bool inside = false;     // its point in view, not only a part of its mark
};

// Any dark grey pixel: the names' ink, not the points' blue.
bool IsInk(QRgb p)
{
    return qGray(p) < 110 && std::abs(qRed(p) - qBlue(p)) < 40 &&
           std::abs(qGreen(p) - qBlue(p)) < 40;
}

bool HasInk(const QImage& image, const QRect& box)
{
    const QRect r = box.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (IsInk(image.pixel(x, y)))
                return true;
    return false;
}

// The plan window opened on the table, shown offscreen.
class CDensePlan
{
public:
    CDensePlan()
    {
        MakeTable(m_doc);
        m_pWindow = std::make_unique<CPlanWindow>(m_doc);
        m_pWindow->resize(1000, 760);
        m_pWindow->show();
    }

    CTableDoc& Doc() { return m_doc; }
    CPlanWindow& Window() { return *m_pWindow; }
    CPlanView& View() { return *m_pWindow->View(); }

    // Paints the plan as the window does, into an image.
    QImage Paint()
    {
        QImage image(View().size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        View().Render(painter, QRectF(image.rect()));
        return image;
    }

    // Each point in view, or close enough for a part of its mark, and the
    // box its name takes, laid out as the painter lays names out: right of
    // the point by 4 pixels, a line high, centred on it, as wide as the name
    // (one pixel at least) and the space after it.
    std::vector<Name> NamesInView(const QImage& image)
    {
        const PlanScene& scene = View().Scene();
        const QFontMetricsF metrics(View().font(), &image);
        std::vector<Name> names;
        for (std::uint32_t i = 0; i < scene.points.size(); ++i)
        {
            const QPointF at = *View().ScreenPosOf(scene.points[i].record);
            if (!QRectF(image.rect()).adjusted(-4, -4, 4, 4).contains(at))
                continue;
            // With the three pixels kept clear after it.
            const double width = std::max(1.0, metrics.horizontalAdvance(scene.points[i].name)) + 3;
            names.push_back(
                {i, at, QRectF(at.x() + 4, at.y() - metrics.height() / 2, width, metrics.height()),
                 QRectF(image.rect()).contains(at)});
        }
        return names;
    }

private:
    CTableDoc m_doc;
    std::unique_ptr<CPlanWindow> m_pWindow;
};

bool Overlap(const QRectF& a, const QRectF& b)
{
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
           b.top() < a.bottom();
}

// What the names of one frame must be; how many are drawn goes to
// drawnCount.
void CheckNames(const QImage& image, const std::vector<Name>& inView,
                const std::vector<std::uint32_t>& drawnIndices, std::size_t& drawnCount)
{
    std::vector<const Name*> drawn;
    for (const std::uint32_t i : drawnIndices)
    {
        const auto it =
            std::find_if(inView.begin(), inView.end(), [i](const Name& n) { return n.index == i; });
        QVERIFY2(it != inView.end(), qPrintable(QStringLiteral("%1 is not in view").arg(i)));
        drawn.push_back(&*it);
    }
    drawnCount = drawn.size();
    QVERIFY(std::is_sorted(drawnIndices.begin(), drawnIndices.end()));

    // No two drawn names overlap.
    for (std::size_t a = 0; a < drawn.size(); ++a)
        for (std::size_t b = a + 1; b < drawn.size(); ++b)
            QVERIFY2(!Overlap(drawn[a]->box, drawn[b]->box),
                     qPrintable(QStringLiteral("names %1 and %2 overlap")
                                    .arg(drawn[a]->index)
                                    .arg(drawn[b]->index)));

    // Each sits beside its point, and shows its ink in its box where the
    // box is whole in view and clear of the scale bar and north arrow,
    // which are drawn over the plan.
    const QRect scaleBar(0, image.height() - 40, image.width() / 2, 40);
    const QRect northArrow(image.width() - 45, 0, 45, 60);
    for (const Name* n : drawn)
    {
        QVERIFY(std::abs(n->box.center().y() - n->point.y()) < 1);
        QVERIFY(n->box.left() - n->point.x() >= 3 && n->box.left() - n->point.x() <= 5);
        const QRect box = n->box.toAlignedRect();
        if (image.rect().contains(box) && !box.intersects(scaleBar) && !box.intersects(northArrow))
            QVERIFY2(
                HasInk(image, box),
                qPrintable(QStringLiteral("no ink at %1,%2").arg(n->box.left()).arg(n->box.top())));
    }

    // No ink outside the drawn names' boxes (a pixel of slack for the
    // glyphs' edges), but for the scale bar and the north arrow: nothing
    // is drawn past its box, nor drawn where no name was said to be.
    std::vector<std::uint8_t> named(static_cast<std::size_t>(image.width() * image.height()), 0);
    for (const Name* n : drawn)
    {
        const QRect r = n->box.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::fill_n(named.begin() + y * image.width() + r.left(), r.width(), 1);
    }
    int stray = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (IsInk(image.pixel(x, y)) && !named[y * image.width() + x] &&
                !scaleBar.contains(x, y) && !northArrow.contains(x, y))
                ++stray;
    QCOMPARE(stray, 0);

    // Each name in view that is not drawn collides with one drawn before it
    // (record order), or its point shares its pixel with an earlier point.
    for (const Name& n : inView)
    {
        if (std::binary_search(drawnIndices.begin(), drawnIndices.end(), n.index))
            continue;
        const bool blocked = std::any_of(drawn.begin(), drawn.end(), [&n](const Name* d) {
            return d->index < n.index && Overlap(d->box, n.box);
        });
        const bool hidden = std::any_of(inView.begin(), inView.end(), [&n](const Name& m) {
            return m.index < n.index && std::abs(m.point.x() - n.point.x()) < 1 &&
                   std::abs(m.point.y() - n.point.y()) < 1;
        });
        QVERIFY2(blocked || hidden, qPrintable(QStringLiteral("name %1 had room").arg(n.index)));
    }
}

} // namespace

class CPlanNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void namesNeverOverlapAtAnyZoom_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("allDrawn");
        QTest::newRow("whole plan") << 1.0 << false;
        QTest::newRow("a third") << 3.0 << false;
        QTest::newRow("close up") << 18.0 << true;
    }

    void namesNeverOverlapAtAnyZoom()
    {
        QFETCH(double, zoom);
        QFETCH(bool, allDrawn);
        CDensePlan plan;
        QVERIFY(QTest::qWaitForWindowExposed(&plan.Window()));
        QCOMPARE(plan.View().Scene().points.size(), std::size_t(kColumns * kRows));
        plan.View().ZoomAt(QPointF(plan.View().width() / 2.0, plan.View().height() / 2.0), zoom);
        const QImage image = plan.Paint();
        image.save(ShotPath(QStringLiteral("plan-names-%1").arg(zoom)));
        const std::vector<Name> inView = plan.NamesInView(image);
        const std::vector<std::uint32_t>& drawn = plan.View().Painter().LabelsDrawn();
        std::size_t count = 0;
        CheckNames(image, inView, drawn, count);
        if (QTest::currentTestFailed())
            return;
        const auto inside = static_cast<std::size_t>(
            std::count_if(inView.begin(), inView.end(), [](const Name& n) { return n.inside; }));
        const auto insideDrawn = static_cast<std::size_t>(
            std::count_if(inView.begin(), inView.end(), [&drawn](const Name& n) {
                return n.inside && std::binary_search(drawn.begin(), drawn.end(), n.index);
            }));
        qInfo("%zu of %zu names in view drawn", insideDrawn, inside);
        if (allDrawn)
            QCOMPARE(insideDrawn, inside);
        else
            QVERIFY2(insideDrawn > 30 && insideDrawn < inside * 3 / 4,
                     qPrintable(QStringLiteral("%1 of %2").arg(insideDrawn).arg(inside)));
    }

    // An edit of the table gives the plan a new scene of as many points:
    // names longer now must not be laid out with their old widths.
    void renamedPointsAreMeasuredAnew()
    {
        CDensePlan plan;
        QVERIFY(QTest::qWaitForWindowExposed(&plan.Window()));
        plan.View().ZoomAt(QPointF(plan.View().width() / 2.0, plan.View().height() / 2.0), 4);
        std::size_t count = 0;
        {
            const QImage image = plan.Paint();
            CheckNames(image, plan.NamesInView(image), plan.View().Painter().LabelsDrawn(), count);
            if (QTest::currentTestFailed())
                return;
        }
        Rename(plan.Doc(), u"Длинное");
        plan.Window().OnUpdate(nullptr, 0);
        QVERIFY(plan.View().Scene().points.front().name.startsWith(QStringLiteral("Длинное")));
        const QImage image = plan.Paint();
        image.save(ShotPath(QStringLiteral("plan-names-renamed")));
        std::size_t renamed = 0;
        CheckNames(image, plan.NamesInView(image), plan.View().Painter().LabelsDrawn(), renamed);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(renamed < count, qPrintable(QStringLiteral("%1, %2").arg(renamed).arg(count)));
    }
};

MARVEX_APP_TEST_MAIN(CPlanNamesTest)
#include "PlanNamesTest.moc"
