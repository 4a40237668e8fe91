#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace marvex
{

// A label's box in the view, in pixels.
struct LabelBox
{
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// Which labels to draw so that no two overlap, as map renderers drop
// colliding labels: in the order given (the priority), each label that
// overlaps none already chosen. Boxes that only touch do not overlap; a box
// without area collides with nothing and is drawn; one that is not finite is
// not. The indices of those to draw, ascending. A label's fate depends only
// on those before it, so the choice is stable from frame to frame.
std::vector<std::uint32_t> ThinLabels(std::span<const LabelBox> boxes);

} // namespace marvex
