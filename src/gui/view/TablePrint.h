#pragma once

#include "table/CellText.h"

#include <QString>

#include <functional>

class QPagedPaintDevice;

namespace marvex
{

class CTableDoc;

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
