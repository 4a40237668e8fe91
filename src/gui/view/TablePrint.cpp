/*
 * Prints a table's records on a paged device as a grid: a title, the heading row on every page,
 * numbered rows, grid lines and a page count at the foot. The constructor sizes the columns with
 * FitColumnsToFont in a 12-pixel font measured on the printer, then picks one scale and splits the
 * records into pages. Begin must succeed first; PrintPage then prints pages 0 to PageCount() - 1
 * in order, and End finishes the job. PrintTable runs that sequence and asks progress before each
 * page.
 */
#include "TablePrint.h"

#include "GridFont.h"
#include "res/StringTable.h"
#include "table/TableDoc.h"
#include "text/QtText.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace marvex
{
namespace
{

// Sizes in pixels of 1/96 inch.
constexpr int kMargin = 5;
// The title band is 30 units high, of which the title text takes the top 24.
constexpr int kTitle = 30;
constexpr int kFooter = 24;

// Any other alignment prints left-aligned.
Qt::Alignment Align(CellAlign align)
{
    switch (align)
    {
    case CellAlign::Centre: return Qt::AlignHCenter;
    case CellAlign::Right: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

} // namespace

CTablePrint::CTablePrint(CTableDoc& doc, ColumnSet columns, char16_t decimalSeparator,
                         QPagedPaintDevice& printer, const QString& title)
    : m_doc(doc), m_columns(columns), m_chDecimal(decimalSeparator), m_printer(printer),
      m_title(title)
{
    // The columns as wide as the printed text needs, as on screen.
    m_font.setPixelSize(12);
    // Measured with the printer's own metrics, so the widths fit the text as the device will draw
    // it.
    m_sizes = FitColumnsToFont(columns, QFontMetrics(m_font, &printer), decimalSeparator);
    m_gridWidth = m_sizes.rowHeaderWidth;
    for (const int width : m_sizes.widths)
        m_gridWidth += width;
    // Screen size where the page allows it, smaller where the grid is wider.
    m_scale = std::min(printer.logicalDpiY() / 96.0, double(printer.width()) / m_gridWidth);
    // The page height in the unscaled units that PrintPage draws in.
    m_height = printer.height() / m_scale;
    // At least one row per page, even when the bands leave no room for any.
    m_rowsPerPage = std::max(
        1, static_cast<int>((m_height - kTitle - m_sizes.headerHeight - kFooter) / m_sizes.rowHeight));
    // A ceiling division done in 64 bits, so a record count near the 32-bit limit cannot wrap. 100
    // records at 40 rows give 3 pages, and an empty table still gives 1.
    m_pages = std::max(
        1, static_cast<int>((std::uint64_t(doc.GetRecordCount()) + m_rowsPerPage - 1) / m_rowsPerPage));
}

CTablePrint::~CTablePrint()
{
    // A printer left active, for example after a cancel, is ended here.
    if (m_painter.isActive())
        m_painter.end();
}

bool CTablePrint::Begin()
{
    return m_painter.begin(&m_printer);
}

bool CTablePrint::PrintPage(int number)
{
    // A device that fails half way has not printed the table.
    if (number > 0 && !m_printer.newPage())
    {
        m_painter.end();
        return false;
    }
    const ColumnSet& columns = m_columns;
    const GridFontSizes& sizes = m_sizes;
    const int header = sizes.headerHeight;
    const int numbers = sizes.rowHeaderWidth;
    const int rowHeight = sizes.rowHeight;
    const int gridWidth = m_gridWidth;
    const std::uint32_t records = m_doc.GetRecordCount();
    QPainter& painter = m_painter;
    const QPen grid(Qt::gray, 0);
    const QPen text(Qt::black, 0);
    // The transform is reset before scaling, since scale multiplies into the painter's current
    // transform.
    painter.resetTransform();
    painter.scale(m_scale, m_scale);
    painter.setFont(m_font);
    painter.setPen(text);
    painter.drawText(QRectF(0, 0, gridWidth, kTitle - 6), Qt::AlignLeft | Qt::AlignVCenter,
                     m_title);

    // The heading row on every page.
    double x = numbers;
    const double top = kTitle;
    painter.fillRect(QRectF(0, top, gridWidth, header), QColor(0xE8, 0xE8, 0xE8));
    for (unsigned c = 0; c < columns.count; ++c)
    {
        const GridColumnDef& column = columns.columns[c];
        painter.setPen(text);
        painter.drawText(QRectF(x + kMargin, top, sizes.widths[c] - 2 * kMargin, header),
                         Qt::AlignCenter | Qt::TextSingleLine,
                         ToQString(LoadString(column.titleId)));
        x += sizes.widths[c];
    }

    // With 40 rows per page, page 2 holds rows 80 to 119, cut off at the record count.
    const std::uint32_t first = static_cast<std::uint32_t>(number) * m_rowsPerPage;
    const std::uint32_t last =
        std::min<std::uint64_t>(records, std::uint64_t(first) + m_rowsPerPage);
    double y = top + header;
    for (std::uint32_t row = first; row < last; ++row, y += rowHeight)
    {
        painter.setPen(text);
        painter.drawText(QRectF(kMargin, y, numbers - 2 * kMargin, rowHeight),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(row + 1));
        // A record that cannot be selected keeps its number and its row space but prints no cells.
        if (!m_doc.SelectRecord(row))
            continue;
        x = numbers;
        for (unsigned c = 0; c < columns.count; ++c)
        {
            const GridColumnDef& column = columns.columns[c];
            std::u16string cell;
            // A column without getText prints empty.
            if (column.getText)
                column.getText(m_doc, column.fieldId, cell, kCellTextChars - 1, m_chDecimal);
            const QRectF box(x + kMargin, y, sizes.widths[c] - 2 * kMargin, rowHeight);
            // Long text is cut to the cell's width with an ellipsis, so it does not run into the
            // next column.
            const QString shown = painter.fontMetrics().elidedText(
                ToQString(cell), Qt::ElideRight, static_cast<int>(box.width()));
            painter.drawText(box, Align(column.align) | Qt::AlignVCenter | Qt::TextSingleLine,
                             shown);
            x += sizes.widths[c];
        }
    }

    // Grid lines over the rows of this page.
    painter.setPen(grid);
    // Grid lines stop at the last printed row, so the last page's grid is as short as its rows.
    const double bottom = top + header + double(last - first) * rowHeight;
    painter.drawRect(QRectF(0, top, gridWidth, bottom - top));
    x = numbers;
    painter.drawLine(QPointF(x, top), QPointF(x, bottom));
    for (const int width : sizes.widths)
    {
        x += width;
        painter.drawLine(QPointF(x, top), QPointF(x, bottom));
    }
    // The extra half unit keeps the bottom line in despite floating-point sums of rowHeight.
    for (double line = top + header; line < bottom + 0.5; line += rowHeight)
        painter.drawLine(QPointF(0, line), QPointF(gridWidth, line));

    painter.setPen(text);
    // The page count sits at the foot of the page in scaled units, with the page numbered from 1.
    painter.drawText(
        QRectF(0, m_height - kFooter, gridWidth, kFooter), Qt::AlignRight | Qt::AlignVCenter,
        ToQString(FormatString(IDS_PRINT_PAGE, {static_cast<unsigned long long>(number) + 1,
                                                static_cast<unsigned long long>(m_pages)})));
    return true;
}

int CTablePrint::End()
{
    // The file or the job is finished here; a device that fails now has not
    // got the table either.
    if (!m_painter.isActive())
        return 0;
    // Returns the page count only if finishing the job succeeds; 0 means the table was not
    // printed.
    return m_painter.end() ? m_pages : 0;
}

int PrintTable(CTableDoc& doc, ColumnSet columns, char16_t decimalSeparator,
               QPagedPaintDevice& printer, const QString& title, const PrintProgress& progress)
{
    CTablePrint print(doc, columns, decimalSeparator, printer, title);
    if (!print.Begin())
        return 0;
    for (int number = 0; number < print.PageCount(); ++number)
    {
        // progress gets the 0-based page and the total. A false answer ends the job and returns
        // -1, which differs from a failure's 0.
        if (progress && !progress(number, print.PageCount()))
        {
            print.End();
            return -1;
        }
        // A failed page has already ended the painter, so the destructor has nothing to end.
        if (!print.PrintPage(number))
            return 0;
    }
    return print.End();
}

} // namespace marvex
