#pragma once

#include "Points.h"

#include <string>
#include <string_view>

namespace marvex
{

// LandXML 1.2: the points as CgPoints, "northing easting elevation" as the
// schema orders them, lengths in metres. Empty with error set on failure.
std::string LandXmlText(const PointTable& table, const ExportOptions& options, PointsError& error);

// The CgPoints of a LandXML document. False with the reason when it is no
// XML or holds no CgPoint.
bool ParseLandXmlPoints(std::string_view text, const ImportOptions& options, ImportResult& result,
                        PointsError& error);

// Whether the text looks like LandXML (its root element) rather than CSV.
bool LooksLikeLandXml(std::string_view text);

} // namespace marvex
