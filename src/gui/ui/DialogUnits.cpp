/*
 * Converts dialog units and classic-font pixel sizes into pixels of a widget's current font, both
 * derived from the average width of the Latin letters.
 */
#include "DialogUnits.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace marvex
{
namespace
{

constexpr int kClassicBaseX = 6;

// The average of the 52 Latin letters, rounded, as dialog templates have
// always measured it.
int BaseX(const QFontMetrics& metrics)
{
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // letters / 26 is twice the average; adding 1 and halving rounds it. 364 pixels give 14, then
    // 7.
    return (letters / 26 + 1) / 2;
}

} // namespace

QSize DialogUnitsToPixels(const QWidget* widget, int x, int y)
{
    const QFontMetrics metrics = widget->fontMetrics();
    const int baseX = BaseX(metrics);
    const int baseY = metrics.height();
    // The added 2 and 4 round to the nearest pixel: 50 units at base 7 give (350 + 2) / 4 = 88.
    return QSize((x * baseX + 2) / 4, (y * baseY + 4) / 8);
}

int FontScaledPixels(const QWidget* widget, int pixels)
{
    const int baseX = std::max(kClassicBaseX, BaseX(widget->fontMetrics()));
    // A base of 7 turns 100 pixels into (700 + 3) / 6 = 117.
    return (pixels * baseX + kClassicBaseX / 2) / kClassicBaseX;
}

} // namespace marvex
