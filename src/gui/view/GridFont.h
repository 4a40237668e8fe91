#pragma once

#include "grid/GridLayout.h"
#include "table/CellText.h"

#include <QString>

class QFontMetrics;

namespace marvex
{

// The widest value a length or coordinate cell shows, in the user's decimal
// separator.
QString WidestValueText(char16_t decimalSeparator);

// The grid's sizes for a column set drawn in a font: every heading and a
// full value such as "-9999999.999" fit, also inside the in-place editor,
// and the columns keep their designed proportions otherwise.
GridFontSizes FitColumnsToFont(ColumnSet columns, const QFontMetrics& metrics,
                               char16_t decimalSeparator);

} // namespace marvex
