#include "TablePrint.h"

#include "res/StringTable.h"
#include "table/TableDoc.h"
#include "text/QtText.h"

#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace marvex
{
namespace
{

// The grid's sizes on screen, in pixels of 1/96 inch.
constexpr int kHeader = 20;
constexpr int kNumbers = 50;
constexpr int kRow = 20;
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
    int gridWidth = kNumbers;
    for (unsigned c = 0; c < columns.count; ++c)
        gridWidth += columns.columns[c].width;
    // Screen size where the page allows it, smaller where the grid is wider.
    const double scale =
        std::min(printer.logicalDpiY() / 96.0, double(printer.width()) / gridWidth);
    const double height = printer.height() / scale;
    const int rowsPerPage =
        std::max(1, static_cast<int>((height - kTitle - kHeader - kFooter) / kRow));
    const std::uint32_t records = doc.GetRecordCount();
    const int pages =
        std::max(1, static_cast<int>((std::uint64_t(records) + rowsPerPage - 1) / rowsPerPage));

    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    QFont font = painter.font();
    font.setPixelSize(12);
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
        double x = kNumbers;
        const double top = kTitle;
        painter.fillRect(QRectF(0, top, gridWidth, kHeader), QColor(0xE8, 0xE8, 0xE8));
        for (unsigned c = 0; c < columns.count; ++c)
        {
            const GridColumnDef& column = columns.columns[c];
            painter.setPen(text);
            painter.drawText(QRectF(x + kMargin, top, column.width - 2 * kMargin, kHeader),
                             Qt::AlignCenter | Qt::TextSingleLine,
                             ToQString(LoadString(column.titleId)));
            x += column.width;
        }

        const std::uint32_t first = static_cast<std::uint32_t>(number) * rowsPerPage;
        const std::uint32_t last =
            std::min<std::uint64_t>(records, std::uint64_t(first) + rowsPerPage);
        double y = top + kHeader;
        for (std::uint32_t row = first; row < last; ++row, y += kRow)
        {
            painter.setPen(text);
            painter.drawText(QRectF(kMargin, y, kNumbers - 2 * kMargin, kRow),
                             Qt::AlignRight | Qt::AlignVCenter, QString::number(row + 1));
            if (!doc.SelectRecord(row))
                continue;
            x = kNumbers;
            for (unsigned c = 0; c < columns.count; ++c)
            {
                const GridColumnDef& column = columns.columns[c];
                std::u16string cell;
                if (column.getText)
                    column.getText(doc, column.fieldId, cell, kCellTextChars - 1, decimalSeparator);
                const QRectF box(x + kMargin, y, column.width - 2 * kMargin, kRow);
                const QString shown = painter.fontMetrics().elidedText(
                    ToQString(cell), Qt::ElideRight, static_cast<int>(box.width()));
                painter.drawText(box, Align(column.align) | Qt::AlignVCenter | Qt::TextSingleLine,
                                 shown);
                x += column.width;
            }
        }

        // Grid lines over the rows of this page.
        painter.setPen(grid);
        const double bottom = top + kHeader + double(last - first) * kRow;
        painter.drawRect(QRectF(0, top, gridWidth, bottom - top));
        x = kNumbers;
        painter.drawLine(QPointF(x, top), QPointF(x, bottom));
        for (unsigned c = 0; c < columns.count; ++c)
        {
            x += columns.columns[c].width;
            painter.drawLine(QPointF(x, top), QPointF(x, bottom));
        }
        for (double line = top + kHeader; line < bottom + 0.5; line += kRow)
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
