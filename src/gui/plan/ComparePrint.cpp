/*
 * Lays out and paints a printed comparison report: a title, the summary text, the window's two
 * tables taken from their views' models, and a page with the plan. The constructor measures every
 * column once from the model texts (Measure), fits each table to the page width by scaling and, if
 * needed, cutting, then splits rows into runs placed on pages (Paginate). Paint draws one page
 * from those runs and treats the last page of PageCount() as the plan page. CComparePrintJob holds
 * a painter on a paged device: Begin first, then PrintPage for pages in order from 0, then End.
 * PrintComparison runs that sequence and returns the page count, or 0 on any failure.
 */
#include "ComparePrint.h"

#include "CompareWindow.h"
#include "PlanView.h"
#include "res/StringTable.h"
#include "text/QtText.h"

#include <QAbstractItemModel>
#include <QBrush>
#include <QFontMetricsF>
#include <QLabel>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace marvex
{
namespace
{

// A table narrower than this share of its size is cut instead: its widest
// column gives up the room, its texts shortened with an ellipsis.
constexpr double kMinTableScale = 0.6;
// The fill behind each table's heading row.
const QColor kHeadingBackground(0xE8, 0xE8, 0xE8);

// Keeps only the horizontal part and always centres vertically; an invalid value gives left. The
// pairs model's AlignRight|AlignVCenter stays as it is.
Qt::Alignment CellAlignment(const QVariant& value)
{
    // Item widgets keep it as flags, other models as a number.
    Qt::Alignment align = Qt::AlignLeft;
    if (value.metaType() == QMetaType::fromType<Qt::Alignment>())
        align = value.value<Qt::Alignment>();
    else if (value.isValid())
        align = Qt::Alignment(value.toInt());
    return (align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
}

// A cell with no font role is not bold.
bool IsBold(const QVariant& value)
{
    return value.isValid() && value.value<QFont>().bold();
}

} // namespace

// The widths of short texts in Latin, Greek or Cyrillic, a character at a
// time; others are measured whole. A table of 65,535 rows is measured in
// milliseconds instead of a second, and kerning, which these fonts have
// little of between digits, is not worth the difference.
class CComparePrint::CTextWidths
{
public:
    // Metrics are taken on the target device, so all widths are in device units, as m_width is.
    CTextWidths(const QFont& font, const QPaintDevice& device) : m_metrics(font, &device) {}

    // Sums cached per-character advances, ignoring kerning. The first character outside the cached
    // ranges makes it measure the whole string instead, so such texts are never summed.
    double operator()(const QString& text)
    {
        double width = 0;
        for (const QChar ch : text)
        {
            const char16_t u = ch.unicode();
            // Cached are characters below U+0300, U+0370 to U+052F (Greek and Cyrillic), U+2010 to
            // U+206F (general punctuation) and U+2116 (the numero sign used in a heading).
            if (u >= 0x0300 && !(u >= 0x0370 && u < 0x0530) && !(u >= 0x2010 && u < 0x2070) &&
                u != 0x2116)
                return m_metrics.horizontalAdvance(text);
            // Every character that reaches this point is at most U+2116, so it lies inside the
            // table; -1 marks an advance not measured yet.
            float& advance = m_advances[u];
            if (advance < 0)
                advance = static_cast<float>(m_metrics.horizontalAdvance(ch));
            width += advance;
        }
        return width;
    }
    const QFontMetricsF& Metrics() const { return m_metrics; }

private:
    QFontMetricsF m_metrics;
    std::vector<float> m_advances = std::vector<float>(0x2120, -1.0f);
};

// The order matters: the font metrics must exist before Measure, and Measure must set each block's
// widths and scale before Paginate uses them.
CComparePrint::CComparePrint(const CCompareWindow& report, const QString& title,
                             const QPaintDevice& device)
    : m_title(title), m_summary(report.Summary()->text()),
      m_plan(report.Plan()->Scene(), device, title, 0)
{
    m_width = device.width();
    m_height = device.height();
    m_titleFont.setPointSizeF(12);
    m_titleFont.setBold(true);
    m_font.setPointSizeF(9);
    m_bold = m_font;
    m_bold.setBold(true);
    const QFontMetricsF metrics(m_font, &device);
    m_lineHeight = metrics.height();
    // Rows are 1.3 lines, rounded up: a 40-unit line gives 52-unit rows.
    m_rowHeight = std::ceil(m_lineHeight * 1.3);
    m_pad = m_lineHeight / 4;
    m_ascent = metrics.ascent();
    m_pWidths = std::make_unique<CTextWidths>(m_font, device);
    m_pBoldWidths = std::make_unique<CTextWidths>(m_bold, device);
    m_titleHeight = QFontMetricsF(m_titleFont, &device).height() * 1.5;
    // The summary is wrapped at the page width, with one line of space after it.
    m_summaryHeight =
        metrics.boundingRect(QRectF(0, 0, m_width, 1e6), Qt::TextWordWrap, m_summary).height() +
        m_lineHeight;
    // The page's number goes under the tables.
    m_bottom = m_height - 1.5 * m_lineHeight;

    m_blocks[Pairs].model = report.Pairs()->model();
    m_blocks[Pairs].caption = QStringLiteral("Пары точек");
    m_blocks[Others].model = report.Others()->model();
    m_blocks[Others].caption = QStringLiteral("Без пары и повторяющиеся имена");
    for (Block& block : m_blocks)
        Measure(block);
    Paginate();
}

CComparePrint::~CComparePrint() = default;

void CComparePrint::Measure(Block& block)
{
    const QAbstractItemModel& model = *block.model;
    const int columns = model.columnCount();
    const int rows = model.rowCount();
    block.widths.assign(static_cast<std::size_t>(columns), 0.0);
    for (int c = 0; c < columns; ++c)
    {
        double& width = block.widths[static_cast<std::size_t>(c)];
        width = (*m_pBoldWidths)(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        for (int r = 0; r < rows; ++r)
        {
            const QModelIndex index = model.index(r, c);
            CTextWidths& widths =
                IsBold(model.data(index, Qt::FontRole)) ? *m_pBoldWidths : *m_pWidths;
            width = std::max(width, widths(model.data(index, Qt::DisplayRole).toString()));
        }
        width = std::ceil(width + 2 * m_pad);
    }
    const auto total = [&] {
        double sum = 0;
        for (const double w : block.widths)
            sum += w;
        return sum;
    };
    block.width = total();
    // A model with no columns keeps scale 1 instead of dividing by zero.
    block.scale = block.width > 0 ? std::min(1.0, m_width / block.width) : 1.0;
    if (block.scale < kMinTableScale)
    {
        block.scale = kMinTableScale;
        const double room = m_width / block.scale;
        auto widest = std::max_element(block.widths.begin(), block.widths.end());
        *widest = std::max(*widest - (block.width - room), room / 4);
        block.width = total();
        // When the widest column's floor of a quarter of the room is not enough, every column
        // shrinks in proportion to fill exactly the room.
        if (block.width > room)
        {
            for (double& w : block.widths)
                w *= room / block.width;
            block.width = room;
        }
    }
}

// Caption, heading row and the given rows, with the table part scaled. An empty model gets the
// caption and one line for its "нет" text; with rows = 0 on a non-empty model it is the caption
// and heading alone.
double CComparePrint::RunHeight(const Block& block, int rows) const
{
    const double caption = 1.5 * m_lineHeight;
    if (block.model->rowCount() == 0)
        return caption + m_lineHeight;
    return caption + (rows + 1) * m_rowHeight * block.scale;
}

// The first page starts below the title and summary, later pages below the title only. Each table
// is placed in runs, one per page it reaches, with a line of space after each.
void CComparePrint::Paginate()
{
    const double top = m_titleHeight;
    m_pages.assign(1, {});
    double y = top + m_summaryHeight;
    const auto newPage = [&] {
        m_pages.emplace_back();
        y = top;
    };
    for (const Table table : {Pairs, Others})
    {
        const Block& block = m_blocks[table];
        const int rows = block.model->rowCount();
        const double row = m_rowHeight * block.scale;
        int first = 0;
        bool continued = false;
        for (;;)
        {
            // A page that has something on it already gives the table the
            // next one rather than a caption alone.
            if (y + RunHeight(block, rows == 0 ? 0 : 1) > m_bottom && y > top)
            {
                newPage();
                continue;
            }
            // Worked case: 1000 units left below the caption and heading with 50-unit scaled rows
            // gives 20 rows, clamped to those remaining. The lower bound of 1 keeps the loop
            // moving even when no row fits, and the bounds stay valid because the loop ends once
            // first reaches rows.
            const int fit = rows == 0 ? 0
                                      : std::clamp(static_cast<int>(std::floor(
                                                       (m_bottom - y - RunHeight(block, 0)) / row)),
                                                   1, rows - first);
            m_pages.back().push_back({{table, first, first + fit}, y, continued});
            y += RunHeight(block, fit) + m_lineHeight;
            first += fit;
            if (first >= rows)
                break;
            // The table did not end here, so its rest starts a new page and its caption is marked
            // as continued.
            newPage();
            continued = true;
        }
    }
}

// The row ranges of each run on a page; a page outside the table pages gives an empty list.
std::vector<CComparePrint::Rows> CComparePrint::RowsOn(int page) const
{
    std::vector<Rows> rows;
    if (page >= 0 && page < static_cast<int>(m_pages.size()))
        for (const Run& run : m_pages[static_cast<std::size_t>(page)])
            rows.push_back(run.rows);
    return rows;
}

// The caption is drawn unscaled at the run's top. The table is drawn in a translated and scaled
// system, so widths and rows use the same unscaled units as Measure.
void CComparePrint::PaintRun(QPainter& painter, const Run& run)
{
    const Block& block = m_blocks[run.rows.table];
    const QAbstractItemModel& model = *block.model;
    const double caption = 1.5 * m_lineHeight;
    painter.setFont(m_bold);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, run.top, m_width, caption), Qt::AlignLeft | Qt::AlignVCenter,
                     run.continued ? block.caption + QStringLiteral(" (продолжение)")
                                   : block.caption);
    if (model.rowCount() == 0)
    {
        painter.setFont(m_font);
        painter.drawText(QRectF(0, run.top + caption, m_width, m_lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("нет"));
        return;
    }

    painter.save();
    painter.translate(0, run.top + caption);
    painter.scale(block.scale, block.scale);
    const int columns = static_cast<int>(block.widths.size());
    const int count = run.rows.last - run.rows.first;
    // A line at a point: no layout of a paragraph for each cell, a third of
    // the time of a print of many pages.
    const double baseline = (m_rowHeight - m_lineHeight) / 2 + m_ascent;
    // A text too wide for its box minus padding is cut with an ellipsis and measured again, so the
    // right and centre alignment below use its real width.
    const auto text = [&](const QRectF& box, QString s, Qt::Alignment align, bool bold) {
        CTextWidths& widths = bold ? *m_pBoldWidths : *m_pWidths;
        const double room = box.width() - 2 * m_pad;
        double width = widths(s);
        if (width > room)
        {
            s = widths.Metrics().elidedText(s, Qt::ElideRight, room);
            width = widths.Metrics().horizontalAdvance(s);
        }
        double x = box.left() + m_pad;
        // The right test comes first; the heading's AlignCenter holds AlignHCenter, so it is
        // centred.
        if (align & Qt::AlignRight)
            x += room - width;
        else if (align & Qt::AlignHCenter)
            x += (room - width) / 2;
        painter.drawText(QPointF(x, box.top() + baseline), s);
    };

    // The heading on every page the table runs to.
    painter.fillRect(QRectF(0, 0, block.width, m_rowHeight), kHeadingBackground);
    double x = 0;
    for (int c = 0; c < columns; ++c)
    {
        const double w = block.widths[static_cast<std::size_t>(c)];
        // The heading is drawn in the bold font set for the caption above.
        text(QRectF(x, 0, w, m_rowHeight),
             model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), Qt::AlignCenter,
             true);
        x += w;
    }
    painter.setFont(m_font);
    // The painter's font is changed only when a cell's boldness differs from the last one, and
    // m_font was set just above to match false.
    bool bold = false;
    double y = m_rowHeight;
    for (int r = run.rows.first; r < run.rows.last; ++r, y += m_rowHeight)
    {
        x = 0;
        for (int c = 0; c < columns; ++c)
        {
            const double w = block.widths[static_cast<std::size_t>(c)];
            const QModelIndex index = model.index(r, c);
            const QRectF box(x, y, w, m_rowHeight);
            x += w;
            // The marks of a row beyond its tolerance, as the window has them.
            const QBrush background = model.data(index, Qt::BackgroundRole).value<QBrush>();
            // Cells whose background brush is NoBrush are left unfilled.
            if (background.style() != Qt::NoBrush)
                painter.fillRect(box, background);
            const bool cellBold = IsBold(model.data(index, Qt::FontRole));
            if (cellBold != bold)
            {
                bold = cellBold;
                painter.setFont(bold ? m_bold : m_font);
            }
            text(box, model.data(index, Qt::DisplayRole).toString(),
                 CellAlignment(model.data(index, Qt::TextAlignmentRole)), bold);
        }
    }

    // The lines over the rows of this page.
    const double height = (count + 1) * m_rowHeight;
    // A pen of width 0 is cosmetic: one device pixel whatever the scale. The lines are drawn after
    // the cells, so the fills do not hide them.
    painter.setPen(QPen(Qt::gray, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0, 0, block.width, height));
    x = 0;
    for (int c = 0; c + 1 < columns; ++c)
    {
        x += block.widths[static_cast<std::size_t>(c)];
        painter.drawLine(QPointF(x, 0), QPointF(x, height));
    }
    for (int r = 1; r <= count; ++r)
        painter.drawLine(QPointF(0, r * m_rowHeight), QPointF(block.width, r * m_rowHeight));
    painter.restore();
}

void CComparePrint::Paint(QPainter& painter, int page)
{
    // The page number is "page of count", both counted from 1.
    const QString number =
        ToQString(FormatString(IDS_PRINT_PAGE, {static_cast<unsigned long long>(page) + 1,
                                                static_cast<unsigned long long>(PageCount())}));
    // The last page is the plan alone; its number sits at the bottom right in 8 points.
    if (page == PageCount() - 1)
    {
        // The plan's page number goes in the line under its scale, in its size.
        m_plan.Paint(painter, 0);
        painter.save();
        QFont small = m_font;
        small.setPointSizeF(8);
        painter.setFont(small);
        painter.setPen(Qt::black);
        const double line = QFontMetricsF(small, painter.device()).height();
        painter.drawText(QRectF(0, m_height - line, m_width, line), Qt::AlignRight | Qt::AlignTop,
                         number);
        painter.restore();
        return;
    }
    painter.save();
    painter.setPen(Qt::black);
    painter.setFont(m_titleFont);
    painter.drawText(QRectF(0, 0, m_width, m_titleHeight), Qt::AlignLeft | Qt::AlignTop, m_title);
    painter.setFont(m_font);
    // The summary appears only on the first page, matching the space Paginate left for it.
    if (page == 0)
        painter.drawText(QRectF(0, m_titleHeight, m_width, m_summaryHeight),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_summary);
    for (const Run& run : m_pages[static_cast<std::size_t>(page)])
        PaintRun(painter, run);
    painter.setFont(m_font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, m_height - m_lineHeight, m_width, m_lineHeight),
                     Qt::AlignRight | Qt::AlignVCenter, number);
    painter.restore();
}

// The report is measured on the printer itself, so the layout follows the printer's resolution and
// page size.
CComparePrintJob::CComparePrintJob(const CCompareWindow& report, QPagedPaintDevice& printer,
                                   const QString& title)
    : m_printer(printer), m_print(report, title, printer)
{
}

CComparePrintJob::~CComparePrintJob() = default;

// When begin fails the painter is dropped, so a later PrintPage returns false.
bool CComparePrintJob::Begin()
{
    m_pPainter = std::make_unique<QPainter>();
    if (m_pPainter->begin(&m_printer))
        return true;
    m_pPainter.reset();
    return false;
}

// Page 0 uses the page that begin opened; each later page first asks the device for a new page.
bool CComparePrintJob::PrintPage(int page)
{
    if (!m_pPainter)
        return false;
    // A device that fails half way has not printed the report.
    if (page > 0 && !m_printer.newPage())
    {
        End();
        return false;
    }
    m_print.Paint(*m_pPainter, page);
    return true;
}

// Returns the page count only when the painter ends cleanly; it returns 0 when Begin failed or End
// was already called after a failed new page.
int CComparePrintJob::End()
{
    if (!m_pPainter)
        return 0;
    const bool ended = m_pPainter->end();
    m_pPainter.reset();
    return ended ? PageCount() : 0;
}

// Prints every page in order and returns the count, or 0 when the painter does not start or a page
// fails.
int PrintComparison(const CCompareWindow& report, QPagedPaintDevice& printer, const QString& title)
{
    CComparePrintJob job(report, printer, title);
    if (!job.Begin())
        return 0;
    for (int page = 0; page < job.PageCount(); ++page)
        if (!job.PrintPage(page))
            return 0;
    return job.End();
}

} // namespace marvex
