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
constexpr int kTitle = 30;
constexpr int kFooter = 24;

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

int PrintTable(CTableDoc& doc, ColumnSet columns, char16_t decimalSeparator,
               QPagedPaintDevice& printer, const QString& title, const PrintProgress& progress)
{
    // The columns as wide as the printed text needs, as on screen.
    QFont font;
    font.setPixelSize(12);
    const GridFontSizes sizes =
        FitColumnsToFont(columns, QFontMetrics(font, &printer), decimalSeparator);
    const int header = sizes.headerHeight;
    const int numbers = sizes.rowHeaderWidth;
    const int rowHeight = sizes.rowHeight;
    int gridWidth = numbers;
    for (const int width : sizes.widths)
        gridWidth += width;
    // Screen size where the page allows it, smaller where the grid is wider.
    const double scale =
        std::min(printer.logicalDpiY() / 96.0, double(printer.width()) / gridWidth);
    const double height = printer.height() / scale;
    const int rowsPerPage =
        std::max(1, static_cast<int>((height - kTitle - header - kFooter) / rowHeight));
    const std::uint32_t records = doc.GetRecordCount();
    const int pages =
        std::max(1, static_cast<int>((std::uint64_t(records) + rowsPerPage - 1) / rowsPerPage));

    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    const QPen grid(Qt::gray, 0);
    const QPen text(Qt::black, 0);
    for (int number = 0; number < pages; ++number)
    {
        if (progress && !progress(number, pages))
        {
            painter.end();
            return -1;
        }
        // A device that fails half way has not printed the table.
        if (number > 0 && !printer.newPage())
        {
            painter.end();
            return 0;
        }
        painter.resetTransform();
        painter.scale(scale, scale);
        painter.setFont(font);
        painter.setPen(text);
        painter.drawText(QRectF(0, 0, gridWidth, kTitle - 6), Qt::AlignLeft | Qt::AlignVCenter,
                         title);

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

        const std::uint32_t first = static_cast<std::uint32_t>(number) * rowsPerPage;
        const std::uint32_t last =
            std::min<std::uint64_t>(records, std::uint64_t(first) + rowsPerPage);
        double y = top + header;
        for (std::uint32_t row = first; row < last; ++row, y += rowHeight)
        {
            painter.setPen(text);
            painter.drawText(QRectF(kMargin, y, numbers - 2 * kMargin, rowHeight),
                             Qt::AlignRight | Qt::AlignVCenter, QString::number(row + 1));
            if (!doc.SelectRecord(row))
                continue;
            x = numbers;
            for (unsigned c = 0; c < columns.count; ++c)
            {
                const GridColumnDef& column = columns.columns[c];
                std::u16string cell;
                if (column.getText)
                    column.getText(doc, column.fieldId, cell, kCellTextChars - 1, decimalSeparator);
                const QRectF box(x + kMargin, y, sizes.widths[c] - 2 * kMargin, rowHeight);
                const QString shown = painter.fontMetrics().elidedText(
                    ToQString(cell), Qt::ElideRight, static_cast<int>(box.width()));
                painter.drawText(box, Align(column.align) | Qt::AlignVCenter | Qt::TextSingleLine,
                                 shown);
                x += sizes.widths[c];
            }
        }

        // Grid lines over the rows of this page.
        painter.setPen(grid);
        const double bottom = top + header + double(last - first) * rowHeight;
        painter.drawRect(QRectF(0, top, gridWidth, bottom - top));
        x = numbers;
        painter.drawLine(QPointF(x, top), QPointF(x, bottom));
        for (const int width : sizes.widths)
        {
            x += width;
            painter.drawLine(QPointF(x, top), QPointF(x, bottom));
        }
        for (double line = top + header; line < bottom + 0.5; line += rowHeight)
            painter.drawLine(QPointF(0, line), QPointF(gridWidth, line));

        painter.setPen(text);
        painter.drawText(
            QRectF(0, height - kFooter, gridWidth, kFooter), Qt::AlignRight | Qt::AlignVCenter,
            ToQString(FormatString(IDS_PRINT_PAGE, {static_cast<unsigned long long>(number) + 1,
                                                    static_cast<unsigned long long>(pages)})));
    }
    // The file or the job is finished here; a device that fails now has not
    // got the table either.
    return painter.end() ? pages : 0;
}

} // namespace marvex
