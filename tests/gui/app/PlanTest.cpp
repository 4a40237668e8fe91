// The plan of a table and the comparison of two inside the program: the
// plan shows the points and follows the grid both ways and every edit; the
// comparison lists the pairs and the lone points, saves CSV, and draws its
// arrows.
#include "AppTestSupport.h"
#include "TableTestUtil.h"

#include "app/ChildFrame.h"
#include "app/PlanCommands.h"
#include "app/Resource.h"
#include "app/TableWindows.h"
#include "plan/CompareWindow.h"
#include "plan/PlanView.h"
#include "plan/PlanWindow.h"
#include "table/CompareCsv.h"
#include "table/TableDoc.h"
#include "table/TableHistory.h"
#include "view/TableView.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QPainter>
#include <QPicture>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>

#include <memory>

using namespace marvex;
using namespace marvex::test;

namespace
{

// A coordinate record in metres.
std::string Point(int number, const std::string& name, const std::string& x, const std::string& y,
                  const std::string& h = "")
{
    return Line(std::to_string(number), name, "22010", "", "", x, y, h, "", "");
}

// Three points in a triangle and a measurement between them.
std::string Triangle()
{
    return Point(0, "A", "100.000", "200.000") + Point(1, "B", "100.000", "260.000") +
           Line("2", "ST1", "21000", "", "1500", "", "", "", "", "") +
           Point(3, "C", "140.000", "230.000");
}

// A cell of a report's list as shown, and its shading.
QString Text(const QTableView* table, int row, int column)
{
    return table->model()->index(row, column).data().toString();
}

QVariant Shade(const QTableView* table, int row, int column)
{
    return table->model()->index(row, column).data(Qt::BackgroundRole);
}

bool IsPointColour(const QImage& image, QPointF at)
{
    const QColor c = image.pixelColor(at.toPoint());
    return c.blue() > 100 && c.red() < 60 && c.green() < 60;
}

// Any pixel of ink (not white, not the point's colour) in a box.
bool HasText(const QImage& image, const QRect& box)
{
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 100)
                return true;
    return false;
}

} // namespace

class CPlanTest : public CAppTestCase
{
    Q_OBJECT

private slots:
    void planShowsPointsAndFollowsTheGrid()
    {
        const QString path = WriteFileIn(*m_pDir, QStringLiteral("site.txt"), Triangle());
        CMainFrame* frame = StartApp({path});
        QVERIFY(frame);
        CTableView* grid = ActiveView(*frame);
        QVERIFY(grid);
        frame->UpdateCommandUI();
        QVERIFY(frame->Action(ID_VIEW_PLAN)->isEnabled());
        QVERIFY(frame->TableBar()->actions().contains(frame->Action(ID_VIEW_PLAN)));
        frame->Action(ID_VIEW_PLAN)->trigger();
        auto* planFrame = qobject_cast<CPlanFrame*>(frame->MdiArea()->currentSubWindow());
        QVERIFY(planFrame);
        QCOMPARE(planFrame->windowTitle(), QStringLiteral("План: site.txt"));
        CPlanWindow* plan = planFrame->Plan();
        CPlanView* view = plan->View();
        QVERIFY(plan->StatusLine()->text().contains(QStringLiteral("не показаны измерения: 1")));
        QCOMPARE(view->Scene().points.size(), std::size_t(3));

        // A second request brings the same plan forward.
        frame->MdiArea()->setActiveSubWindow(frame->TableWindows().WindowsOf(*grid->GetDocument()).front());
        frame->Action(ID_VIEW_PLAN)->trigger();
        QCOMPARE(frame->MdiArea()->currentSubWindow(), planFrame);
        QCOMPARE(frame->MdiArea()->subWindowList().size(), 2);

        // North up, east right: B east of A, C north of both.
        QTRY_VERIFY(view->isVisible() && view->width() > 100);
        const QPointF a = *view->ScreenPosOf(1);
        const QPointF b = *view->ScreenPosOf(2);
        const QPointF c = *view->ScreenPosOf(4);
        QVERIFY(b.x() > a.x() + 50 && qAbs(b.y() - a.y()) < 1);
        QVERIFY(c.y() < a.y() - 30);
        QVERIFY(!view->ScreenPosOf(3)); // the measurement
        // Each point drawn at its place, its name to its right.
        grid->SetCurrentCell(2, 0); // the measurement: no point marked
        QImage image = view->grab().toImage();
        image.save(ShotPath(QStringLiteral("plan-view")));
        for (const QPointF& p : {a, b, c})
        {
            QVERIFY2(IsPointColour(image, p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
            QVERIFY(HasText(image, QRect(p.toPoint() + QPoint(5, -7), QSize(12, 14))));
        }
        QVERIFY(!HasText(image, QRect(((a + b) / 2).toPoint() + QPoint(-5, -20), QSize(10, 10))));
        QCOMPARE(view->Painter().LabelsDrawn().size(), std::size_t(3));
        SaveShot(frame, QStringLiteral("app-plan"));

        // A click on C makes its record (4) current in the grid.
        QTest::mouseClick(view, Qt::LeftButton, {}, c.toPoint());
        QCOMPARE(grid->Layout().m_nCurrentRow, 3u);
        // A move in the grid marks the point of its record.
        grid->SetCurrentCell(0, 0);
        QCOMPARE(view->CurrentRecord(), std::size_t(1));
        image = view->grab().toImage();
        const QColor ring = image.pixelColor((a + QPointF(0, -6)).toPoint());
        QVERIFY2(ring.red() > 150 && ring.green() < 80, qPrintable(ring.name()));

        // An edit moves the point at once; undo moves it back.
        CTableDoc& doc = *grid->GetDocument();
        SurveyRecord moved = Parse(Point(0, "A", "120.000", "200.000"));
        QVERIFY(doc.GetHistory().ReplaceRecord(0, moved));
        QCOMPARE(view->Scene().points[0].at.x, 120.0);
        QVERIFY(view->ScreenPosOf(1)->y() < a.y() - 10);
        QVERIFY(doc.GetHistory().Undo());
        QCOMPARE(view->Scene().points[0].at.x, 100.0);
        // A deleted record takes its point.
        grid->OnEditMode();
        grid->SetCurrentCell(1, 0);
        grid->OnDeleteRecord();
        QCOMPARE(view->Scene().points.size(), std::size_t(2));
        QVERIFY(!view->ScreenPosOf(2));
        QVERIFY(doc.GetHistory().Undo());
        QCOMPARE(view->Scene().points.size(), std::size_t(3));

        // The plan prints as a page of its own, from its window.
        frame->MdiArea()->setActiveSubWindow(planFrame);
        const QString pdf = m_pDir->filePath(QStringLiteral("plan.pdf"));
        m_prompts.m_printAnswer = [&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        frame->UpdateCommandUI();
        QVERIFY(frame->Action(ID_FILE_PRINT)->isEnabled());
        frame->Action(ID_FILE_PRINT)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(frame->isEnabled(), 30000);
        QCOMPARE(PdfPages(pdf), 1);
        QVERIFY(m_prompts.m_messages.empty());

        // Closing the table takes its plan with it.
        QPointer<CPlanFrame> watch(planFrame);
        frame->TableWindows().Close(doc, false);
        QTRY_VERIFY(watch.isNull());
    }

    // A dense plan on screen sets its marks as pixels of one image; on a
    // printer (here a picture, played back) it fills rectangles. Both put
    // a mark at every point and cover the same pixels.
    void denseMarksOnScreenMatchTheRectangles()
    {
        PlanScene scene;
        for (std::uint32_t i = 0; i < 6000; ++i)
        {
            const WorldPoint at{6000000.0 + (i / 100) * 7.0, 500000.0 + (i % 100) * 7.0};
            scene.points.push_back({at, QString(), i + 1});
            scene.places.push_back(at);
        }
        CPlanView view;
        const QSize size(1000, 700);
        view.resize(size);
        view.SetScene(scene, true);
        const auto render = [&](bool throughPicture) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            if (!throughPicture)
            {
                view.Render(painter, QRectF(image.rect()));
                return image;
            }
            QPicture picture;
            QPainter recorder(&picture);
            view.Render(recorder, QRectF(image.rect()));
            recorder.end();
            painter.drawPicture(0, 0, picture);
            return image;
        };
        const QImage screen = render(false);
        const QImage printed = render(true);
        const QRgb mark = qRgb(0, 0, 128);
        const auto count = [mark](const QImage& image) {
            std::size_t n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += image.pixel(x, y) == mark;
            return n;
        };
        QVERIFY(view.Painter().PointsDrawn() >= 4096);
        for (std::uint32_t i = 0; i < 6000; i += 97)
        {
            const std::optional<QPointF> at = view.ScreenPosOf(i + 1);
            QVERIFY(at);
            QCOMPARE(screen.pixel(at->toPoint()), mark);
            QCOMPARE(printed.pixel(at->toPoint()), mark);
        }
        const double a = double(count(screen));
        const double b = double(count(printed));
        QVERIFY2(std::abs(a - b) <= 0.02 * b,
                 qPrintable(QStringLiteral("%1 against %2").arg(a).arg(b)));
    }

    // The whole plan shown keeps the names of its easternmost points inside
    // the view, whatever their length and the view's width.
    void fittedPlanKeepsEastNamesInView()
    {
        for (const int width : {260, 700})
            for (const QString& east : {QStringLiteral("B"), QStringLiteral("ВОСТОК-1234567")})
            {
                PlanScene scene;
                const WorldPoint places[] = {{1000, 500}, {1000, 560}, {1040, 530}, {1010, 559.5}};
                const QString names[] = {QStringLiteral("A"), east, QStringLiteral("C"), east};
                for (std::size_t i = 0; i < 4; ++i)
                {
                    scene.points.push_back({places[i], names[i], i + 1});
                    scene.places.push_back(places[i]);
                }
                CPlanView view;
                view.resize(width, 300);
                view.SetScene(scene, true);
                const QFontMetricsF metrics(view.font());
                for (const std::size_t record : {std::size_t(2), std::size_t(4)})
                {
                    const QPointF at = *view.ScreenPosOf(record);
                    const double end = at.x() + 4 + metrics.horizontalAdvance(east);
                    QVERIFY2(
                        end <= width,
                        qPrintable(
                            QStringLiteral("%1 px: %2 ends at %3").arg(width).arg(east).arg(end)));
                }
                QVERIFY(view.ScreenPosOf(1)->x() >= 0);
            }
    }

    // A pair beyond tolerance whose arrow is too short to see, out in
    // height only or by a millimetre, is ringed red; one within is not.
    void shortArrowsBeyondToleranceAreRinged()
    {
        PlanScene scene;
        const WorldPoint places[] = {{1000, 500}, {1000, 600}, {1060, 550}};
        for (std::size_t i = 0; i < 3; ++i)
        {
            scene.points.push_back({places[i], QString(), i + 1});
            scene.places.push_back(places[i]);
        }
        CPlanView view;
        view.resize(400, 300);
        view.SetScene(scene, true);
        view.SetArrows({{places[0], places[0], true},
                        {places[1], {places[1].x + 0.001, places[1].y}, true},
                        {places[2], places[2], false}},
                       100, false);
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        view.Render(painter, QRectF(image.rect()));
        painter.end();
        const auto red = [&image](QPointF at) {
            int count = 0;
            for (int y = int(at.y()) - 8; y <= int(at.y()) + 8; ++y)
                for (int x = int(at.x()) - 8; x <= int(at.x()) + 8; ++x)
                {
                    const QColor c = image.pixelColor(x, y);
                    count += c.red() > 150 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
                }
            return count;
        };
        QVERIFY2(red(*view.ScreenPosOf(1)) >= 12, "out in height only");
        QVERIFY2(red(*view.ScreenPosOf(2)) >= 12, "out by a millimetre");
        QCOMPARE(red(*view.ScreenPosOf(3)), 0);
    }

    // Arrows are drawn when any part of them is in view, few or thousands:
    // one from a point out of view reaching in, and a short green one.
    void arrowsReachingIntoViewAreDrawn()
    {
        for (const std::uint32_t count : {3u, 3000u})
        {
            PlanScene scene;
            for (std::uint32_t i = 0; i < count; ++i)
            {
                // The first 40 m north of the others' row, clear of their marks.
                const WorldPoint at{6000000.0 + (i == 0 ? 40 : (i % 2) * 0.5),
                                    500000.0 + 1000.0 * i / (count - 1)};
                scene.points.push_back({at, QString(), i + 1});
                scene.places.push_back(at);
            }
            std::vector<PlanArrow> arrows;
            for (std::uint32_t i = 0; i < count; ++i)
                arrows.push_back({scene.places[i],
                                  {scene.places[i].x + 2.5, scene.places[i].y},
                                  false});
            // From the westmost point, 500 m east: to the middle of the view.
            arrows.front().to = {scene.places[0].x, scene.places[0].y + 500};
            arrows.front().beyond = true;
            CPlanView view;
            const QSize size(1000, 600);
            view.resize(size);
            view.SetScene(scene, true);
            view.SetArrows(arrows, 1, false);
            view.ZoomAt(QPointF(500, 300), 4);
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            view.Render(painter, QRectF(image.rect()));
            painter.end();
            const QPointF west = *view.ScreenPosOf(1);
            QVERIFY2(west.x() < 0, "the arrow's point is out of view");
            const ScreenPoint middle = view.Transform().ToScreen(arrows.front().to);
            int red = 0;
            for (int x = 0; x < int(middle.x) - 10; ++x)
                for (int dy = -2; dy <= 2; ++dy)
                {
                    const QColor c = image.pixelColor(x, int(std::lround(middle.y)) + dy);
                    red += c.red() > 150 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
                }
            QVERIFY2(red >= int(middle.x) - 10, qPrintable(QStringLiteral("%1 arrows: %2 red pixels").arg(count).arg(red)));
            // A within arrow of a point in view: 2.5 m north, green above the mark.
            const QPointF inView = *view.ScreenPosOf(count / 2 + 1);
            int green = 0;
            for (int y = int(inView.y()) - 8; y < int(inView.y()) - 3; ++y)
                for (int x = int(inView.x()) - 2; x <= int(inView.x()) + 2; ++x)
                {
                    const QColor c = image.pixelColor(x, y);
                    green += c.green() > 90 && c.red() < 80 && c.blue() < 80 ? 1 : 0;
                }
            QVERIFY2(green >= 3, qPrintable(QStringLiteral("%1 arrows: %2 green pixels").arg(count).arg(green)));
        }
    }

    void comparisonListsPairsAndLonePoints()
    {
        const QString design = WriteFileIn(
            *m_pDir, QStringLiteral("design.txt"),
            Point(0, "A", "100.000", "200.000", "10.000") + Point(1, "B", "100.000", "260.000") +
                Point(2, "C", "140.000", "230.000") + Point(3, "D", "160.000", "230.000") +
                Point(4, "", "170.000", "230.000"));
        // A "%1" in a file's name stays as it is in the summary.
        const QString asBuilt = WriteFileIn(*m_pDir, QStringLiteral("built%1.txt"),
                                            Point(0, "B", "100.080", "260.000") +
                                                Point(1, "A", "100.020", "200.000", "10.010") +
                                                Point(2, "E", "150.000", "250.000"));
        CMainFrame* frame = StartApp({design});
        QVERIFY(frame);
        m_prompts.m_files.push_back({asBuilt});
        frame->UpdateCommandUI();
        QVERIFY(frame->Action(ID_FILE_COMPARE)->isEnabled());
        frame->Action(ID_FILE_COMPARE)->trigger();
        auto* compare = qobject_cast<CCompareFrame*>(frame->MdiArea()->currentSubWindow());
        QVERIFY(compare);
        CCompareWindow* report = compare->Report();
        // Beyond the tolerance first.
        QTableView* pairs = report->Pairs();
        QCOMPARE(pairs->model()->rowCount(), 2);
        QCOMPARE(Text(pairs, 0, 0), QStringLiteral("B"));
        QCOMPARE(Text(pairs, 0, 3), QStringLiteral("0.080"));
        QCOMPARE(Text(pairs, 0, 7), QStringLiteral("вне допуска в плане"));
        QCOMPARE(Text(pairs, 1, 0), QStringLiteral("A"));
        QCOMPARE(Text(pairs, 1, 5), QStringLiteral("0.010"));
        QVERIFY(Shade(pairs, 0, 0) != Shade(pairs, 1, 0));
        QTableView* others = report->Others();
        QStringList lone;
        for (int r = 0; r < others->model()->rowCount(); ++r)
            lone << Text(others, r, 0) + u':' + Text(others, r, 1);
        QCOMPARE(lone, (QStringList{QStringLiteral("C:в проекте"), QStringLiteral("D:в проекте"),
                                    QStringLiteral("E:в исполнительной")}));
        QVERIFY(report->Summary()->text().contains(QStringLiteral("пар: 2, вне допуска: 1")));
        QVERIFY2(report->Summary()->text().contains(
                     QStringLiteral("Исполнительная: built%1.txt - точек: 3\nДопуски: в плане "
                                    "0.050 м, по высоте 0.050 м\nИтог: пар: 2")),
                 qPrintable(report->Summary()->text()));
        // The unnamed point is told, as the command line tells it.
        QVERIFY(report->Summary()->text().contains(
            QStringLiteral("Точки без имени не сравниваются: в проекте 1, в исполнительной 0")));

        // The arrows on the design's plan, lengthened as chosen.
        QCOMPARE(report->Plan()->Scene().arrows.size(), std::size_t(2));
        report->Factor()->setValue(250);
        QCOMPARE(report->Plan()->Scene().arrowFactor, 250.0);
        SaveShot(frame, QStringLiteral("app-compare"));

        // CSV: the command line's writer, to the chosen file.
        const QString csv = m_pDir->filePath(QStringLiteral("report.csv"));
        m_prompts.m_files.push_back({csv});
        report->SaveButton()->click();
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QCOMPARE(text.toStdString(), CompareCsv(report->Comparison()));
        QVERIFY(text.contains("B,beyond_plan,2,1,0.080,0.000,,0.080"));
        QVERIFY(text.contains("E,asbuilt_only,,3,"));

        // Other tolerances mark and sort the same pairs again, and are what
        // the next comparison starts from.
        auto column = [pairs](int c) {
            QStringList texts;
            for (int r = 0; r < pairs->model()->rowCount(); ++r)
                texts << Text(pairs, r, c);
            return texts;
        };
        report->PlanTolerance()->setValue(0.1);
        QCOMPARE(column(7),
                 (QStringList{QStringLiteral("в допуске"), QStringLiteral("в допуске")}));
        QCOMPARE(column(0), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
        QVERIFY(Shade(pairs, 0, 0) == Shade(pairs, 1, 0));
        QVERIFY(report->Summary()->text().contains(QStringLiteral("в плане 0.100 м")));
        QVERIFY(report->Summary()->text().contains(QStringLiteral("пар: 2, вне допуска: 0")));
        report->HeightTolerance()->setValue(0.005);
        QCOMPARE(column(0), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(column(7), (QStringList{QStringLiteral("вне допуска по высоте"),
                                         QStringLiteral("в допуске")}));
        // A's arrow is the red one, B's green.
        for (const PlanArrow& arrow : report->Plan()->Scene().arrows)
            QCOMPARE(arrow.beyond, arrow.from.y == 200.0);
        QCOMPARE(report->Plan()->Scene().arrowFactor, 250.0);
        // The CSV says what the window says.
        QVERIFY(CompareCsv(report->Comparison()).find("A,beyond_h,1,2,") != std::string::npos);

        frame->MdiArea()->setActiveSubWindow(frame->MdiArea()->subWindowList().front());
        m_prompts.m_files.push_back({asBuilt});
        frame->Action(ID_FILE_COMPARE)->trigger();
        auto* next = qobject_cast<CCompareFrame*>(frame->MdiArea()->currentSubWindow());
        QVERIFY(next && next != compare);
        QCOMPARE(next->Report()->PlanTolerance()->value(), 0.1);
        QCOMPARE(next->Report()->HeightTolerance()->value(), 0.005);
        QCOMPARE(Text(next->Report()->Pairs(), 0, 0), QStringLiteral("A"));
    }

    void comparisonSaysWhyThereAreNoPairs()
    {
        const QString design =
            WriteFileIn(*m_pDir, QStringLiteral("design.txt"), Point(0, "A", "100.000", "200.000"));
        const QString other =
            WriteFileIn(*m_pDir, QStringLiteral("other.txt"), Point(0, "Z", "100.000", "200.000"));
        const QString empty =
            WriteFileIn(*m_pDir, QStringLiteral("empty.txt"),
                        Line("0", "ST1", "21000", "", "1500", "", "", "", "", ""));
        CMainFrame* frame = StartApp({design});
        QVERIFY(frame);
        const struct
        {
            QString asBuilt;
            QString words;
        } cases[] = {{other, QStringLiteral("нет ни одного общего имени")},
                     {empty, QStringLiteral("в исполнительной таблице нет записей координат")}};
        for (const auto& c : cases)
        {
            frame->MdiArea()->setActiveSubWindow(frame->MdiArea()->subWindowList().front());
            m_prompts.m_files.push_back({c.asBuilt});
            frame->Action(ID_FILE_COMPARE)->trigger();
            auto* compare = qobject_cast<CCompareFrame*>(frame->MdiArea()->currentSubWindow());
            QVERIFY(compare);
            QVERIFY2(compare->Report()->Summary()->text().contains(c.words),
                     qPrintable(compare->Report()->Summary()->text()));
            QCOMPARE(compare->Report()->Pairs()->model()->rowCount(), 0);
            // No name in common: the lone points are not listed one by one.
            QCOMPARE(compare->Report()->Others()->model()->rowCount(), 0);
        }
    }
};

MARVEX_APP_TEST_MAIN(CPlanTest)
#include "PlanTest.moc"
