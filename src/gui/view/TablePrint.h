#pragma once

#include "table/CellText.h"

#include <QString>

class QPagedPaintDevice;

namespace marvex
{

class CTableDoc;

// Prints every record of a table in a column set: as many pages as it takes,
// each with the title, the heading row and its page number. Returns the
// number of pages, 0 when the printer could not be started. Any paged device
// will do: a printer, a PDF writer.
int PrintTable(CTableDoc& doc, ColumnSet columns, char16_t decimalSeparator,
               QPagedPaintDevice& printer, const QString& title);

} // namespace marvex
