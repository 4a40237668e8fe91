#pragma once

#include "PlanPaint.h"
#include "PlanScene.h"
#include "plan/PlanSheets.h"
#include "plan/PointIndex.h"

#include <QFont>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QFontMetricsF;
class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

namespace marvex
{

// A plan on paper, page by page: each has the title, a frame with a grid of
// round coordinates, the points and names, the north arrow, a scale bar and
// the scale written out. scale is the denominator (1:500 is 500), 0 to fit
// all points on one page. At a fixed scale a plan larger than a page is cut
// into sheets that overlap by a centimetre, so that laid one on the other
// their grid lines meet; each says its row and column, and a sheet with
// nothing of the plan on it is left out.
class CPlanPages
{
public:
    // The most sheets a print makes; a plan that needs more is refused, to
    // be printed at a smaller scale.
    static constexpr int kMaxPages = 100;

    CPlanPages(const PlanScene& scene, const QPaintDevice& device, const QString& title, int scale);

    // Why the plan is not printed at this scale; empty when it is.
    const QString& Refusal() const { return m_refusal; }
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    // The grid of sheets the pages are cut from (1 by 1 for one page).
    std::int64_t Rows() const { return m_layout.rows; }
    std::int64_t Columns() const { return m_layout.columns; }
    // Where the plan goes on each page, and a page's mapping of the ground.
    const QRectF& Frame() const { return m_frame; }
    const CPlanTransform& Transform(int page) const { return m_pages[page].transform; }
    // The line that tells a sheet's place; empty for a plan on one page.
    QString Label(int page) const;

    // Draws a page; the painter is active on the device it was laid out for.
    void Paint(QPainter& painter, int page);

private:
    struct Page
    {
        std::int64_t row = 0;
        std::int64_t column = 0;
        CPlanTransform transform;
    };

    void LayOut(int scale, const WorldRect& extent, double margin, const QFontMetricsF& names,
                const NameExtent& nameExtent);

    const PlanScene& m_scene;
    QString m_title;
    int m_nScale = 0;
    double m_dpi = 96;
    double m_unit = 1;
    QFont m_titleFont;
    QFont m_textFont;
    double m_titleHeight = 0;
    double m_lineHeight = 0;
    QRectF m_page;
    QRectF m_frame;
    CPointIndex m_index;
    CPlanPainter m_plan;
    SheetLayout m_layout;
    std::vector<Page> m_pages;
    bool m_bSkipped = false;
    QString m_refusal;
};

// A plan's pages a page at a time, so that the windows run between pages:
// Begin, PrintPage for 0..PageCount()-1, End (the number of pages, 0 when
// the printer failed). It keeps its own copy of the scene, which the table
// may change meanwhile. A plan refused at its scale prints nothing.
class CPlanPrintJob
{
public:
    CPlanPrintJob(PlanScene scene, QPagedPaintDevice& printer, const QString& title, int scale);
    ~CPlanPrintJob();
    CPlanPrintJob(const CPlanPrintJob&) = delete;
    CPlanPrintJob& operator=(const CPlanPrintJob&) = delete;

    const QString& Refusal() const { return m_pages.Refusal(); }
    bool Begin();
    int PageCount() const { return m_pages.PageCount(); }
    bool PrintPage(int page);
    int End();

private:
    PlanScene m_scene;
    QPagedPaintDevice& m_printer;
    CPlanPages m_pages;
    std::unique_ptr<QPainter> m_pPainter;
};

struct PlanPrintResult
{
    int pages = 0;   // printed; 0 when the printer failed or the print was refused
    QString refused; // why nothing was printed, when it was refused
};

// Prints every page of a plan on a device: a printer, a PDF writer.
PlanPrintResult PrintPlan(const PlanScene& scene, QPagedPaintDevice& printer, const QString& title,
                          int scale);

} // namespace marvex
