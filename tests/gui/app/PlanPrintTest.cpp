// The plan and the comparison on paper: a plan at a fixed scale larger than
// a page goes on as many sheets as it needs, none of its points lost between
// them and their grids telling the same coordinates; the comparison prints
// its summary, every pair and every lone point once, then its plan.
#include "AppTestSupport.h"
#include "TableTestUtil.h"

#include "app/MarvexApp.h"
#include "app/PlanCommands.h"
#include "app/Resource.h"
#include "plan/ComparePrint.h"
#include "plan/CompareWindow.h"
#include "plan/PlanPrint.h"
#include "plan/PlanView.h"
#include "plan/PlanWindow.h"
#include "table/CompareVerdict.h"
#include "table/TableCompare.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>
#include <QTableView>
#include <QTemporaryDir>

#include <map>
#include <memory>

using namespace marvex;
using namespace marvex::test;

namespace
{

// What a page draws: its texts where they start, and its filled boxes with
// their colour, in the device's pixels.
class CRecordingEngine final : public QPaintEngine
{
public:
    struct Text
    {
        QString text;
        QPointF at;
        double width = 0;
        bool bold = false;
    };
    struct Box
    {
        QRectF rect;
        QColor colour;
    };

    CRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    void Clear()
    {
        texts.clear();
        boxes.clear();
    }

    bool begin(QPaintDevice*) override
    {
        m_transform = {};
        m_brush = {};
        return true;
    }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
        if (state.state() & DirtyBrush)
            m_brush = state.brush();
    }
    void drawRects(const QRectF* rects, int count) override
    {
        if (m_brush.style() == Qt::NoBrush)
            return;
        for (int i = 0; i < count; ++i)
            boxes.push_back({m_transform.mapRect(rects[i]), m_brush.color()});
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        texts.push_back({item.text(), m_transform.map(p), item.width() * m_transform.m11(),
                         item.font().bold()});
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
    }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawLines(const QLineF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    Type type() const override { return QPaintEngine::User; }

    std::vector<Text> texts;
    std::vector<Box> boxes;

private:
    QTransform m_transform;
    QBrush m_brush;
};

// A device of a printer's size and resolution that keeps what is drawn.
class CRecordingDevice final : public QPaintDevice
{
public:
    explicit CRecordingDevice(const QPaintDevice& like)
        : m_width(like.width()), m_height(like.height()), m_widthMM(like.widthMM()),
          m_heightMM(like.heightMM()), m_dpiX(like.logicalDpiX()), m_dpiY(like.logicalDpiY())
    {
    }

    QPaintEngine* paintEngine() const override { return &m_engine; }
    CRecordingEngine& Engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric)
        {
        case PdmWidth: return m_width;
        case PdmHeight: return m_height;
        case PdmWidthMM: return m_widthMM;
        case PdmHeightMM: return m_heightMM;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX: return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY: return m_dpiY;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    int m_width;
    int m_height;
    int m_widthMM;
    int m_heightMM;
    int m_dpiX;
    int m_dpiY;
    mutable CRecordingEngine m_engine;
};

void ToPdf(QPrinter& printer, const QString& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
}

void AddPoint(PlanScene& scene, WorldPoint at, const QString& name)
{
    scene.points.push_back({at, name, scene.points.size() + 1});
    scene.places.push_back(at);
}

bool Contains(const std::vector<CRecordingEngine::Text>& texts, const QString& text)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&](const CRecordingEngine::Text& t) { return t.text == text; });
}

// All the texts in the order drawn, without spaces: a line goes to the
// engine in runs of one script each, and a wrapped one in lines.
QString Joined(const std::vector<CRecordingEngine::Text>& texts)
{
    QString all;
    for (const auto& t : texts)
        all += t.text;
    return all.remove(u' ');
}

bool Has(const std::vector<CRecordingEngine::Text>& texts, QString text)
{
    return Joined(texts).contains(text.remove(u' '));
}

std::string Point(int number, const std::string& name, double x, double y, double h)
{
    return Line(std::to_string(number), name, "22010", "", "",
                QString::number(x, 'f', 3).toStdString(), QString::number(y, 'f', 3).toStdString(),
                QString::number(h, 'f', 3).toStdString(), "", "");
}

// Far from zero on the plan; the tables keep millimetres in 32 bits, so
// their sites are nearer.
constexpr WorldPoint kSite{6000000.0, 500000.0};
constexpr WorldPoint kTableSite{600000.0, 50000.0};

} // namespace

class CPlanPrintTest : public CAppTestCase
{
    Q_OBJECT

private slots:
    // At 1:500 on A4 a sheet shows about 95 m east by 130 m north: a site
    // of 150 by 200 m goes on two rows of two. Every point is marked on a
    // sheet at its place, each sheet says where it lies, its grid's numbers
    // are the ground under the lines, and a sheet with nothing on it is left
    // out unless an arrow reaches it.
    void planAtAScaleGoesOnAsManySheetsAsItNeeds()
    {
        PlanScene full;
        for (int i = 0; i <= 20; ++i)
            for (int k = 0; k <= 15; ++k)
                AddPoint(full, {kSite.x + i * 10.0, kSite.y + k * 10.0},
                         QStringLiteral("%1.%2").arg(i).arg(k));
        // Along the north and the west side only: the south-east sheet is empty.
        PlanScene corner;
        for (int i = 0; i <= 20; ++i)
            AddPoint(corner, {kSite.x + i * 10.0, kSite.y}, QStringLiteral("W%1").arg(i));
        for (int k = 1; k <= 15; ++k)
            AddPoint(corner, {kSite.x + 200.0, kSite.y + k * 10.0}, QStringLiteral("N%1").arg(k));
        // The same, and a deviation drawn long enough to reach into it.
        PlanScene arrow = corner;
        arrow.arrows.push_back({{kSite.x, kSite.y}, {kSite.x + 0.01, kSite.y + 0.12}, true});
        arrow.arrowFactor = 1000;

        const struct
        {
            const char* what;
            const PlanScene& scene;
            int pages;
            QStringList labels;
        } cases[] = {
            {"full",
             full,
             4,
             {QStringLiteral("Лист 1 из 4: ряд 1 из 2, колонка 1 из 2"),
              QStringLiteral("Лист 2 из 4: ряд 1 из 2, колонка 2 из 2"),
              QStringLiteral("Лист 3 из 4: ряд 2 из 2, колонка 1 из 2"),
              QStringLiteral("Лист 4 из 4: ряд 2 из 2, колонка 2 из 2")}},
            {"corner",
             corner,
             3,
             {QStringLiteral(
                  "Лист 1 из 3: ряд 1 из 2, колонка 1 из 2; листы без точек не печатаются"),
              QStringLiteral(
                  "Лист 2 из 3: ряд 1 из 2, колонка 2 из 2; листы без точек не печатаются"),
              QStringLiteral(
                  "Лист 3 из 3: ряд 2 из 2, колонка 1 из 2; листы без точек не печатаются")}},
            {"arrow", arrow, 4, {QStringLiteral("Лист 4 из 4: ряд 2 из 2, колонка 2 из 2")}},
        };
        for (const auto& c : cases)
        {
            const QString what = QString::fromLatin1(c.what);
            const QString pdf = m_pDir->filePath(what + QStringLiteral(".pdf"));
            QPrinter printer(QPrinter::HighResolution);
            ToPdf(printer, pdf);
            const PlanPrintResult printed =
                PrintPlan(c.scene, printer, QStringLiteral("План: участок"), 500);
            QVERIFY2(printed.refused.isEmpty(), qPrintable(printed.refused));
            QCOMPARE(printed.pages, c.pages);
            QCOMPARE(PdfPages(pdf), c.pages);

            // The same pages once more, kept.
            CRecordingDevice device(printer);
            CPlanPages pages(c.scene, device, QStringLiteral("План: участок"), 500);
            QCOMPARE(pages.PageCount(), c.pages);
            QCOMPARE(pages.Rows(), 2);
            QCOMPARE(pages.Columns(), 2);
            const double unit = device.logicalDpiX() / 96.0;
            const double metresPerPixel = 500 * 0.0254 / device.logicalDpiX();
            std::vector<int> seen(c.scene.points.size(), 0);
            std::vector<int> named(c.scene.points.size(), 0);
            QStringList labels;
            for (int page = 0; page < pages.PageCount(); ++page)
            {
                const CPlanTransform& t = pages.Transform(page);
                QCOMPARE(t.MetresPerPixel(), metresPerPixel);
                CRecordingEngine& drawn = device.Engine();
                drawn.Clear();
                QPainter painter(&device);
                pages.Paint(painter, page);
                painter.end();
                const QString where = what + QStringLiteral(", sheet %1").arg(page + 1);
                QVERIFY2(Has(drawn.texts, QStringLiteral("План: участок")), qPrintable(where));
                QVERIFY2(std::any_of(
                             drawn.texts.begin(), drawn.texts.end(),
                             [](const auto& t) {
                    return t.text.startsWith(QStringLiteral("Масштаб 1:500"));
                             }),
                         qPrintable(where));
                QVERIFY2(Contains(drawn.texts, QStringLiteral("С")), qPrintable(where));
                QVERIFY2(Has(drawn.texts, pages.Label(page)), qPrintable(where));
                labels << pages.Label(page);
                // The marks: each at a point's place, in the frame.
                for (const auto& box : drawn.boxes)
                {
                    if (box.colour != QColor(0, 0, 128) ||
                        !pages.Frame().contains(box.rect.center()))
                        continue;
                    const WorldPoint at = t.ToWorld({box.rect.center().x(), box.rect.center().y()});
                    for (std::size_t i = 0; i < c.scene.places.size(); ++i)
                        if (std::abs(c.scene.places[i].x - at.x) < 0.01 &&
                            std::abs(c.scene.places[i].y - at.y) < 0.01)
                            ++seen[i];
                }
                // The grid's numbers: each line where its coordinate lies on
                // this sheet's ground, so that sheets laid side by side meet.
                int lines = 0;
                for (const auto& text : drawn.texts)
                {
                    if (text.text.startsWith(QStringLiteral("X ")))
                    {
                        const double x = text.text.mid(2).toDouble();
                        QVERIFY2(std::abs(t.ToScreen({x, kSite.y}).y - (text.at.y() + 2 * unit)) <
                                     1,
                                 qPrintable(where + u' ' + text.text));
                        ++lines;
                    }
                    else if (text.text.startsWith(QStringLiteral("Y ")))
                    {
                        const double y = text.text.mid(2).toDouble();
                        QVERIFY2(std::abs(t.ToScreen({kSite.x, y}).x - (text.at.x() - 2 * unit)) <
                                     1,
                                 qPrintable(where + u' ' + text.text));
                        ++lines;
                    }
                }
                QVERIFY2(lines >= 4, qPrintable(where));
                // The names: none cut by the frame; one cut here is whole
                // on a neighbour.
                for (const auto& text : drawn.texts)
                    for (std::size_t i = 0; i < c.scene.points.size(); ++i)
                        if (text.text == c.scene.points[i].name)
                        {
                            QVERIFY2(text.at.x() >= pages.Frame().left() &&
                                         text.at.x() + text.width <= pages.Frame().right() + 0.5,
                                     qPrintable(where + u' ' + text.text));
                            ++named[i];
                        }
            }
            for (std::size_t i = 0; i < seen.size(); ++i)
            {
                QVERIFY2(seen[i] >= 1, qPrintable(what + u' ' + c.scene.points[i].name));
                QVERIFY2(named[i] >= 1,
                         qPrintable(what + QStringLiteral(" name ") + c.scene.points[i].name));
            }
            for (const QString& label : c.labels)
                QVERIFY2(labels.contains(label), qPrintable(what + u' ' + labels.join(u'|')));
        }
    }

    // Too many sheets is refused with the reason, before anything is made;
    // fitted to the page the same plan is one page. Both from the plan's
    // window, as the user prints.
    void tooManySheetsAreRefusedAndFitToPageIsOne()
    {
        std::string lines;
        for (int i = 0; i <= 30; ++i)
            for (int k = 0; k <= 30; ++k)
                lines += Point(i * 31 + k, "P" + std::to_string(i * 31 + k),
                               kTableSite.x + i * 50.0, kTableSite.y + k * 50.0, 100.0);
        const QString path = WriteFileIn(*m_pDir, QStringLiteral("wide.txt"), lines);
        CMainFrame* frame = StartApp({path});
        QVERIFY(frame);
        frame->Action(ID_VIEW_PLAN)->trigger();
        auto* planFrame = qobject_cast<CPlanFrame*>(frame->MdiArea()->currentSubWindow());
        QVERIFY(planFrame);
        auto* scale = planFrame->findChild<QComboBox*>(QStringLiteral("PlanPrintScale"));
        QVERIFY(scale);
        const QString pdf = m_pDir->filePath(QStringLiteral("wide.pdf"));
        m_prompts.m_printAnswer = [&](QPrinter& printer) {
            ToPdf(printer, pdf);
            return true;
        };

        scale->setCurrentIndex(scale->findData(500));
        frame->UpdateCommandUI();
        frame->Action(ID_FILE_PRINT)->trigger();
        QCOMPARE(m_prompts.m_messages.size(), std::size_t(1));
        const QString refusal = m_prompts.m_messages.front().text;
        QVERIFY2(refusal.contains(QStringLiteral("1:500")) &&
                     refusal.contains(QStringLiteral("не больше 100")),
                 qPrintable(refusal));
        QVERIFY(!QFile::exists(pdf));
        // The preview says so too, rather than opening empty.
        frame->Action(ID_FILE_PRINT_PREVIEW)->trigger();
        QCOMPARE(m_prompts.m_messages.size(), std::size_t(2));
        QCOMPARE(m_prompts.m_nPreviews, 0);

        m_prompts.m_messages.clear();
        scale->setCurrentIndex(scale->findData(0));
        frame->Action(ID_FILE_PRINT)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(frame->isEnabled(), 30000);
        QVERIFY(m_prompts.m_messages.empty());
        QCOMPARE(PdfPages(pdf), 1);
        // At 1:2000 it is a few sheets, as many as were laid out; they go a
        // page at a time, the program disabled meanwhile.
        scale->setCurrentIndex(scale->findData(2000));
        frame->Action(ID_FILE_PRINT)->trigger();
        QVERIFY(!frame->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(frame->isEnabled(), 30000);
        QVERIFY(m_prompts.m_messages.empty());
        const CPlanPages sheets(planFrame->Plan()->View()->Scene(), theApp().Printer(),
                                planFrame->windowTitle(), 2000);
        QVERIFY2(sheets.PageCount() > 4 && sheets.PageCount() < CPlanPages::kMaxPages,
                 qPrintable(QString::number(sheets.PageCount())));
        QCOMPARE(PdfPages(pdf), sheets.PageCount());
    }

    // The comparison's print: the summary with its verdict on the first
    // page, then every pair and every point without a pair exactly once,
    // the tables' headings on each of their pages and the pairs beyond a
    // tolerance shaded, and the plan last. The preview shows the same pages.
    void comparisonPrintsItsReport()
    {
        std::string design;
        std::string asBuilt;
        constexpr int kPairs = 150;
        int beyond = 0;
        for (int i = 0; i < kPairs; ++i)
        {
            const std::string name = "P" + std::to_string(1000 + i);
            const double x = kTableSite.x + (i / 15) * 20.0;
            const double y = kTableSite.y + (i % 15) * 20.0;
            const bool off = i % 10 == 3;
            beyond += off;
            design += Point(i, name, x, y, 100.0);
            asBuilt += Point(i, name, x + (off ? 0.08 : 0.01), y - 0.004, 100.002);
        }
        design += Point(kPairs, "D1", kTableSite.x - 30, kTableSite.y, 100.0) +
                  Point(kPairs + 1, "D2", kTableSite.x - 40, kTableSite.y, 100.0) +
                  Point(kPairs + 2, "W", kTableSite.x - 50, kTableSite.y, 100.0) +
                  Point(kPairs + 3, "W", kTableSite.x - 60, kTableSite.y, 100.0);
        asBuilt += Point(kPairs, "E1", kTableSite.x - 30, kTableSite.y + 50, 100.0) +
                   Point(kPairs + 1, "W", kTableSite.x - 50, kTableSite.y, 100.0);
        const QString designPath = WriteFileIn(*m_pDir, QStringLiteral("design.txt"), design);
        const QString asBuiltPath = WriteFileIn(*m_pDir, QStringLiteral("built.txt"), asBuilt);
        CMainFrame* frame = StartApp({designPath});
        QVERIFY(frame);
        m_prompts.m_files.push_back({asBuiltPath});
        frame->Action(ID_FILE_COMPARE)->trigger();
        auto* compare = qobject_cast<CCompareFrame*>(frame->MdiArea()->currentSubWindow());
        QVERIFY(compare);
        CCompareWindow* report = compare->Report();
        QCOMPARE(report->Pairs()->model()->rowCount(), kPairs);
        QCOMPARE(report->Others()->model()->rowCount(), 4);
        const QString verdict = QString::fromStdU16String(CompareVerdict(report->Comparison()));
        QVERIFY(report->Summary()->text().contains(verdict));

        const QString pdf = m_pDir->filePath(QStringLiteral("compare.pdf"));
        m_prompts.m_printAnswer = [&](QPrinter& printer) {
            ToPdf(printer, pdf);
            return true;
        };
        frame->UpdateCommandUI();
        // A page at a time, the program disabled meanwhile, and a way out:
        // a cancelled print leaves no file.
        frame->Action(ID_FILE_PRINT)->trigger();
        QVERIFY(!frame->isEnabled());
        auto* progress = frame->findChild<QProgressDialog*>();
        QVERIFY(progress && progress->isEnabled());
        progress->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(frame->isEnabled(), 30000);
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(m_prompts.m_messages.empty());
        frame->Action(ID_FILE_PRINT)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(frame->isEnabled(), 30000);
        QVERIFY(m_prompts.m_messages.empty());
        QPrinter& printer = theApp().Printer();
        CComparePrint laid(*report, compare->windowTitle(), printer);
        const int pages = laid.PageCount();
        QCOMPARE(PdfPages(pdf), pages);
        // Three pages of pairs at least, then the plan alone.
        QVERIFY2(pages >= 4, qPrintable(QString::number(pages)));
        QVERIFY(laid.RowsOn(pages - 1).empty());
        int next[2] = {0, 0};
        for (int page = 0; page + 1 < pages; ++page)
        {
            const auto runs = laid.RowsOn(page);
            QVERIFY(!runs.empty());
            for (const auto& run : runs)
            {
                // In order, none twice, none left out.
                QCOMPARE(run.first, next[run.table]);
                QVERIFY(run.last > run.first);
                next[run.table] = run.last;
            }
        }
        QCOMPARE(next[CComparePrint::Pairs], kPairs);
        QCOMPARE(next[CComparePrint::Others], 4);

        // What the pages draw.
        CRecordingDevice device(printer);
        CComparePrint print(*report, compare->windowTitle(), device);
        QCOMPARE(print.PageCount(), pages);
        std::map<QString, int> printed;
        int shaded = 0;
        for (int page = 0; page < pages; ++page)
        {
            CRecordingEngine& drawn = device.Engine();
            drawn.Clear();
            QPainter painter(&device);
            print.Paint(painter, page);
            painter.end();
            const QString where = QStringLiteral("page %1").arg(page + 1);
            if (page == 0)
                QVERIFY2(Has(drawn.texts, QStringLiteral("Итог: ") + verdict),
                         qPrintable(Joined(drawn.texts)));
            QVERIFY2(Has(drawn.texts, compare->windowTitle()), qPrintable(where));
            QVERIFY2(Has(drawn.texts, QStringLiteral("Страница %1 из %2").arg(page + 1).arg(pages)),
                     qPrintable(where));
            if (page == pages - 1)
            {
                // The plan, its arrows as the window has them.
                QVERIFY2(Has(drawn.texts, QStringLiteral("смещения увеличены в")),
                         qPrintable(where));
                break;
            }
            for (const auto& run : print.RowsOn(page))
            {
                const QAbstractItemModel* table =
                    (run.table == CComparePrint::Pairs ? report->Pairs() : report->Others())
                        ->model();
                QString heading;
                for (int c = 0; c < table->columnCount(); ++c)
                    heading += table->headerData(c, Qt::Horizontal).toString();
                QVERIFY2(Has(drawn.texts, heading), qPrintable(where + u' ' + heading));
            }
            for (const auto& text : drawn.texts)
                ++printed[text.text];
            for (const auto& box : drawn.boxes)
                shaded += box.colour == QColor(255, 205, 205);
        }
        for (int r = 0; r < kPairs; ++r)
        {
            const QString name = report->Pairs()->model()->index(r, 0).data().toString();
            QVERIFY2(printed[name] == 1, qPrintable(name));
        }
        for (const char* lone : {"D1", "D2", "E1", "W"})
            QVERIFY2(printed[QString::fromLatin1(lone)] == 1, lone);
        // A pair beyond its tolerance: the whole row shaded.
        QCOMPARE(shaded, beyond * 8);

        QCOMPARE(m_prompts.m_nPreviews, 0);
        int previewed = -1;
        m_prompts.m_previewAnswer =
            [&](QPrinter& target, const std::function<void(QPrinter&)>& paint) {
            const QString file = m_pDir->filePath(QStringLiteral("preview.pdf"));
            target.setOutputFileName(file);
            paint(target);
            previewed = PdfPages(file);
        };
        frame->UpdateCommandUI();
        QVERIFY(frame->Action(ID_FILE_PRINT_PREVIEW)->isEnabled());
        frame->Action(ID_FILE_PRINT_PREVIEW)->trigger();
        QCOMPARE(m_prompts.m_nPreviews, 1);
        QCOMPARE(previewed, pages);
    }

    // Two comparisons at the edges of the report: one with no name in
    // common prints its summary, each table as "нет" and the plan; one whose
    // list of a name's records is far wider than the page keeps every text
    // on the page, that list shortened.
    void comparisonWithoutPairsOrWithAWideList()
    {
        const auto points = [](std::initializer_list<const char*> names, int count) {
            std::vector<SurveyPoint> list;
            for (const char* name : names)
                for (int i = 0; i < count; ++i)
                {
                    SurveyPoint p;
                    p.name = name;
                    p.x = 600000000 + i * 1000;
                    p.y = 50000000 + int(list.size()) * 3000;
                    p.source = list.size() + 1;
                    list.push_back(p);
                }
            return list;
        };
        QPrinter printer(QPrinter::HighResolution);
        ToPdf(printer, m_pDir->filePath(QStringLiteral("edge.pdf")));
        CRecordingDevice device(printer);
        for (const bool wide : {false, true})
        {
            const std::vector<SurveyPoint> design =
                wide ? points({"A", "W"}, 300) : points({"A", "B"}, 1);
            const std::vector<SurveyPoint> asBuilt = wide ? points({"A"}, 1) : points({"Z"}, 1);
            PlanScene scene;
            for (const SurveyPoint& p : design)
                AddPoint(scene, {p.x / 1000.0, p.y / 1000.0}, QString::fromStdString(p.name));
            CCompareWindow report(ComparePoints(design, asBuilt, CompareTolerances{}), scene,
                                  QStringLiteral("d.txt"), QStringLiteral("a.txt"), u'.');
            CComparePrint print(report, QStringLiteral("Сравнение"), device);
            const QString where = wide ? QStringLiteral("wide") : QStringLiteral("no pairs");
            if (!wide)
            {
                QCOMPARE(print.PageCount(), 2);
                const auto runs = print.RowsOn(0);
                QCOMPARE(runs.size(), std::size_t(2));
                QCOMPARE(runs[0].last, 0);
                QCOMPARE(runs[1].last, 0);
            }
            for (int page = 0; page + 1 < print.PageCount(); ++page)
            {
                CRecordingEngine& drawn = device.Engine();
                drawn.Clear();
                QPainter painter(&device);
                print.Paint(painter, page);
                painter.end();
                if (page == 0)
                    QVERIFY2(Has(drawn.texts,
                                 QString::fromStdU16String(CompareVerdict(report.Comparison()))),
                             qPrintable(where));
                if (!wide)
                    QCOMPARE(std::count_if(
                                 drawn.texts.begin(), drawn.texts.end(),
                                 [](const auto& t) { return t.text == QStringLiteral("нет"); }),
                             2);
                for (const auto& text : drawn.texts)
                    QVERIFY2(text.at.x() >= 0 && text.at.x() + text.width <= device.width() + 1,
                             qPrintable(where + u' ' + text.text.left(40)));
                if (wide && page + 2 == print.PageCount())
                    QVERIFY2(std::any_of(
                                 drawn.texts.begin(), drawn.texts.end(),
                                 [](const auto& t) {
                        return t.text.startsWith(QStringLiteral("301, 302, 303")) &&
                               t.text.endsWith(QChar(0x2026));
                                 }),
                             qPrintable(Joined(drawn.texts).right(400)));
            }
        }
    }
};

MARVEX_APP_TEST_MAIN(CPlanPrintTest)
#include "PlanPrintTest.moc"
