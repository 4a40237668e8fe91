#include "GridFont.h"

#include "res/StringTable.h"
#include "text/QtText.h"

#include <QFontMetrics>

#include <algorithm>

namespace marvex
{
namespace
{

// The in-place editor draws its text inside a margin of its own, with the
// cursor after it.
constexpr int kEditorSlack = 6;

bool ShowsNumbers(const GridColumnDef& column)
{
    return column.getText == FormatLengthText || column.getText == FormatAngleText;
}

} // namespace

QString WidestValueText(char16_t decimalSeparator)
{
    return QStringLiteral("-9999999") + QChar(decimalSeparator) + QStringLiteral("999");
}

GridFontSizes FitColumnsToFont(ColumnSet columns, const QFontMetrics& metrics,
                               char16_t decimalSeparator)
{
    std::vector<int> designed;
    std::vector<int> needs;
    const int value = metrics.horizontalAdvance(WidestValueText(decimalSeparator));
    const int typeCode = metrics.horizontalAdvance(QStringLiteral("00000"));
    for (unsigned c = 0; c < columns.count; ++c)
    {
        const GridColumnDef& column = columns.columns[c];
        designed.push_back(column.width);
        int need = metrics.horizontalAdvance(ToQString(LoadString(column.titleId)));
        if (ShowsNumbers(column))
            need = std::max(need, value + kEditorSlack);
        else if (column.getText == GetTypeCodeText)
            need = std::max(need, typeCode);
        needs.push_back(need);
    }
    // Measured as the classic dialog units are: the average of the letters.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    const int averageChar = (letters / 26 + 1) / 2;
    // Records are numbered up to the most a table holds.
    const int numbers = metrics.horizontalAdvance(QStringLiteral("65535"));
    return FitGridToFont(designed, needs, numbers, averageChar, metrics.height());
}

} // namespace marvex
