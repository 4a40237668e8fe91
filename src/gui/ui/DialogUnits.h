#pragma once

#include <QSize>

class QWidget;

namespace marvex
{

// Dialog units of the widget's font: a quarter of the average character
// width across, an eighth of the line height down, so that the dialogs keep
// their proportions whatever font the desktop uses.
QSize DialogUnitsToPixels(const QWidget* widget, int x, int y);

// A size in pixels chosen for the classic 8-point dialog font (average
// character width 6), grown in step with a wider font so that the texts it
// was meant to hold still fit; never made smaller.
int FontScaledPixels(const QWidget* widget, int pixels);

} // namespace marvex
