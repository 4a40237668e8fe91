#pragma once

#include "PlanScene.h"

#include <QString>

class QPagedPaintDevice;

namespace marvex
{

// A plan on one page: its title, a frame with a grid of round coordinates,
// the points and names, the north arrow, a scale bar and the scale written
// out. scale is the denominator (1:500 is 500), 0 to fit all points on the
// page; at a fixed scale the page shows the middle of the points, as much as
// fits. False when the printer failed.
bool PrintPlan(const PlanScene& scene, QPagedPaintDevice& printer, const QString& title, int scale);

} // namespace marvex
