#pragma once

#include <cstddef>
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

// The same rule a label at a time, for a caller that makes its labels as it
// goes: offered in priority order, each is placed when it overlaps none
// placed before. Most labels of a crowded view are left out, and most of
// those have their corner on a placed label: Blocked says so from the corner
// alone, before the caller measures the label.
class CLabelPlacer
{
public:
    CLabelPlacer() { Reset({}, {}, {}, 0); }

    // Forgets what was placed. Labels mostly lie in area and are typically
    // of the typical size, about expected of them offered: these only tune
    // the placer's grids, any label anywhere is placed right. Blocked is
    // asked only of labels at least least in each direction (above 0).
    void Reset(const LabelBox& area, const LabelBox& typical, const LabelBox& least,
               std::size_t expected);

    // True when a label with its top-left corner here, at least the least
    // size, is sure to overlap one placed; false tells nothing.
    bool Blocked(double left, double top) const;
    // Whether box overlaps none placed, as TryPlace asks, placing nothing.
    bool Free(const LabelBox& box) const;
    // Places box when it overlaps none placed. A box without area is placed
    // and blocks nothing; one that is not finite is not placed.
    bool TryPlace(const LabelBox& box);

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    void Cells(const LabelBox& b, std::size_t& c0, std::size_t& c1, std::size_t& r0,
               std::size_t& r1) const;
    bool FreeIn(const LabelBox& box, std::size_t c0, std::size_t c1, std::size_t r0,
                std::size_t r1) const;
    void Cover(std::uint32_t placed);

    // Placed boxes by the cells of a uniform grid, a cell about a typical
    // label: a new box is tested only against its neighbours.
    std::vector<LabelBox> m_placed;
    double m_left = 0;
    double m_top = 0;
    double m_cell = 1;
    std::size_t m_columns = 1;
    std::size_t m_rows = 1;
    std::vector<std::uint32_t> m_head; // a cell's latest entry
    std::vector<std::uint32_t> m_next; // an entry's next in its cell
    std::vector<std::uint32_t> m_box;  // an entry's placed box

    // Where a corner is sure to be blocked: each fine cell that lies wholly
    // where a least label's corner would make it overlap a placed box names
    // that box, checked again exactly when asked.
    double m_leastWidth = 0;
    double m_leastHeight = 0;
    double m_coverLeft = 0;
    double m_coverTop = 0;
    double m_coverCell = 1;
    std::size_t m_coverColumns = 0;
    std::size_t m_coverRows = 0;
    std::vector<std::uint32_t> m_cover;
};

} // namespace marvex
