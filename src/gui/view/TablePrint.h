#pragma once

#include "GridFont.h"
#include "table/CellText.h"

#include <QFont>
#include <QPainter>
#include <QString>

#include <functional>

class QPagedPaintDevice;

namespace marvex
{

class CTableDoc;

// One print of a table, a page at a time, so that a caller can let the
// windows run between pages: Begin, PrintPage for 0..PageCount()-1, End.
// False from Begin or PrintPage: the printer failed (and the print is over).
class CTablePrint
{
public:
    CTablePrint(CTableDoc& doc, ColumnSet columns, char16_t decimalSeparator,
                QPagedPaintDevice& printer, const QString& title);
    ~CTablePrint();
    CTablePrint(const CTablePrint&) = delete;
    CTablePrint& operator=(const CTablePrint&) = delete;

    bool Begin();
    int PageCount() const { return m_pages; }
    bool PrintPage(int number);
    // The number of pages, 0 when the printer failed.
    int End();

private:
    CTableDoc& m_doc;
    ColumnSet m_columns;
    char16_t m_chDecimal;
    QPagedPaintDevice& m_printer;
    QString m_title;
    QFont m_font;
    GridFontSizes m_sizes;
    QPainter m_painter;
    int m_gridWidth = 0;
    double m_scale = 1.0;
    double m_height = 0.0;
    int m_rowsPerPage = 1;
    int m_pages = 1;
};

// Prints every record of a table in a column set: as many pages as it takes,
// each with the title, the heading row and its page number. Returns the
// number of pages, 0 when the printer failed. Any paged device
// will do: a printer, a PDF writer. progress, when given, is asked before
// each page (its index from 0, and the page count); false stops the print and
// the result is -1.
using PrintProgress = std::function<bool(int page, int pages)>;
int PrintTable(CTableDoc& doc, ColumnSet columns, char16_t decimalSeparator,
               QPagedPaintDevice& printer, const QString& title,
               const PrintProgress& progress = {});

} // namespace marvex
