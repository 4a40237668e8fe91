#include "LabelThinning.h"

#include <algorithm>
#include <cmath>

namespace marvex
{
namespace
{

bool IsFinite(const LabelBox& b)
{
    return std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.width) &&
           std::isfinite(b.height) && std::isfinite(b.left + b.width) &&
           std::isfinite(b.top + b.height);
}

bool HasArea(const LabelBox& b)
{
    return b.width > 0 && b.height > 0;
}

bool Overlap(const LabelBox& a, const LabelBox& b)
{
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

double Median(std::vector<double>& values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// A usable length out of a hint: finite and above 0, else fallback.
double Positive(double value, double fallback)
{
    return std::isfinite(value) && value > 0 ? value : fallback;
}

// The columns and rows of cells of size cell over area; the cell doubles
// until there are at most limit of them.
void Layout(const LabelBox& area, double& cell, std::size_t limit, std::size_t& columns,
            std::size_t& rows)
{
    for (;;)
    {
        const double c = std::floor(area.width / cell) + 1;
        const double r = std::floor(area.height / cell) + 1;
        if (c * r <= static_cast<double>(limit))
        {
            columns = static_cast<std::size_t>(c);
            rows = static_cast<std::size_t>(r);
            return;
        }
        cell *= 2;
    }
}

// The cell of an offset along a side of count cells; those before the first
// or past the last go to it. (A cast truncates, which for the positive is
// the floor, without a call.)
std::size_t Clamped(double offset, double cell, std::size_t count)
{
    const double index = offset / cell;
    if (!(index > 0))
        return 0;
    return index < static_cast<double>(count) ? static_cast<std::size_t>(index) : count - 1;
}

} // namespace

void CLabelPlacer::Reset(const LabelBox& area, const LabelBox& typical, const LabelBox& least,
                         std::size_t expected)
{
    LabelBox span = area;
    if (!IsFinite(span) || span.width < 0 || span.height < 0)
        span = {};
    const double typicalWidth = Positive(typical.width, 1);
    const double typicalHeight = Positive(typical.height, 1);

    m_placed.clear();
    m_next.clear();
    m_box.clear();
    m_left = span.left;
    m_top = span.top;
    m_cell = std::max(typicalWidth, typicalHeight);
    Layout(span, m_cell, std::max<std::size_t>(4 * expected, 1024), m_columns, m_rows);
    m_head.assign(m_columns * m_rows, kNone);

    // Fine cells, a few to a label's height, a little past the area as
    // corners lie right of their points.
    m_leastWidth = least.width;
    m_leastHeight = least.height;
    m_coverColumns = m_coverRows = 0;
    m_cover.clear();
    if (!(Positive(m_leastWidth, 0) > 0 && Positive(m_leastHeight, 0) > 0))
        return;
    const LabelBox cover{span.left - typicalWidth, span.top - typicalHeight,
                         span.width + 2 * typicalWidth, span.height + 2 * typicalHeight};
    if (!IsFinite(cover))
        return;
    m_coverLeft = cover.left;
    m_coverTop = cover.top;
    m_coverCell = std::min(typicalWidth, typicalHeight) / 4;
    Layout(cover, m_coverCell, std::max<std::size_t>(16 * expected, 16384), m_coverColumns,
           m_coverRows);
    // Few labels over a wide area: cells this coarse would hardly ever lie
    // wholly on one, and the grid alone does.
    if (m_coverCell > std::min(typicalWidth, typicalHeight) / 2)
    {
        m_coverColumns = m_coverRows = 0;
        return;
    }
    m_cover.assign(m_coverColumns * m_coverRows, kNone);
}

bool CLabelPlacer::Blocked(double left, double top) const
{
    if (m_cover.empty())
        return false;
    const double column = (left - m_coverLeft) / m_coverCell;
    const double row = (top - m_coverTop) / m_coverCell;
    if (!(column >= 0 && column < static_cast<double>(m_coverColumns) && row >= 0 &&
          row < static_cast<double>(m_coverRows)))
        return false;
    const std::uint32_t id =
        m_cover[static_cast<std::size_t>(row) * m_coverColumns + static_cast<std::size_t>(column)];
    if (id == kNone)
        return false;
    // Exactly the overlap test of a least label, whose growth only widens
    // the overlap: a coarse cell never decides.
    const LabelBox& k = m_placed[id];
    return left < k.left + k.width && k.left < left + m_leastWidth && top < k.top + k.height &&
           k.top < top + m_leastHeight;
}

void CLabelPlacer::Cells(const LabelBox& b, std::size_t& c0, std::size_t& c1, std::size_t& r0,
                         std::size_t& r1) const
{
    c0 = Clamped(b.left - m_left, m_cell, m_columns);
    c1 = Clamped(b.left + b.width - m_left, m_cell, m_columns);
    r0 = Clamped(b.top - m_top, m_cell, m_rows);
    r1 = Clamped(b.top + b.height - m_top, m_cell, m_rows);
}

bool CLabelPlacer::FreeIn(const LabelBox& box, std::size_t c0, std::size_t c1, std::size_t r0,
                          std::size_t r1) const
{
    for (std::size_t r = r0; r <= r1; ++r)
        for (std::size_t c = c0; c <= c1; ++c)
            for (std::uint32_t e = m_head[r * m_columns + c]; e != kNone; e = m_next[e])
                if (Overlap(m_placed[m_box[e]], box))
                    return false;
    return true;
}

bool CLabelPlacer::Free(const LabelBox& box) const
{
    if (!IsFinite(box))
        return false;
    if (!HasArea(box))
        return true;
    std::size_t c0, c1, r0, r1;
    Cells(box, c0, c1, r0, r1);
    return FreeIn(box, c0, c1, r0, r1);
}

bool CLabelPlacer::TryPlace(const LabelBox& box)
{
    if (!IsFinite(box))
        return false;
    if (!HasArea(box))
        return true;
    std::size_t c0, c1, r0, r1;
    Cells(box, c0, c1, r0, r1);
    if (!FreeIn(box, c0, c1, r0, r1))
        return false;
    const auto id = static_cast<std::uint32_t>(m_placed.size());
    m_placed.push_back(box);
    for (std::size_t r = r0; r <= r1; ++r)
        for (std::size_t c = c0; c <= c1; ++c)
        {
            std::uint32_t& head = m_head[r * m_columns + c];
            m_box.push_back(id);
            m_next.push_back(head);
            head = static_cast<std::uint32_t>(m_box.size() - 1);
        }
    Cover(id);
    return true;
}

void CLabelPlacer::Cover(std::uint32_t placed)
{
    if (m_cover.empty())
        return;
    // The corners a least label overlaps k from: left of its right edge and
    // less than the least width before its left edge; so too down. Only
    // cells wholly inside, give or take rounding (checked when asked).
    const LabelBox& k = m_placed[placed];
    const double start = (k.left - m_leastWidth - m_coverLeft) / m_coverCell;
    const double end = (k.left + k.width - m_coverLeft) / m_coverCell;
    const double startRow = (k.top - m_leastHeight - m_coverTop) / m_coverCell;
    const double endRow = (k.top + k.height - m_coverTop) / m_coverCell;
    if (!(end >= 1 && endRow >= 1 && start < static_cast<double>(m_coverColumns) &&
          startRow < static_cast<double>(m_coverRows)))
        return;
    const std::size_t first = start < 0 ? 0 : static_cast<std::size_t>(start) + 1;
    const std::size_t top = startRow < 0 ? 0 : static_cast<std::size_t>(startRow) + 1;
    const std::size_t last =
        std::min(static_cast<std::size_t>(std::min(end, 1e18)) - 1, m_coverColumns - 1);
    const std::size_t bottom =
        std::min(static_cast<std::size_t>(std::min(endRow, 1e18)) - 1, m_coverRows - 1);
    if (first > last)
        return;
    for (std::size_t r = top; r <= bottom; ++r)
        std::fill(m_cover.begin() + static_cast<std::ptrdiff_t>(r * m_coverColumns + first),
                  m_cover.begin() + static_cast<std::ptrdiff_t>(r * m_coverColumns + last + 1),
                  placed);
}

std::vector<std::uint32_t> ThinLabels(std::span<const LabelBox> boxes)
{
    // The extent, the least size and, from a sample, the typical size of
    // the labels that take room.
    LabelBox least{0, 0, 0, 0};
    double left = 0, top = 0, right = 0, bottom = 0;
    std::size_t count = 0;
    for (const LabelBox& b : boxes)
    {
        if (!IsFinite(b) || !HasArea(b))
            continue;
        if (count++ == 0)
        {
            left = b.left;
            top = b.top;
            right = b.left + b.width;
            bottom = b.top + b.height;
            least.width = b.width;
            least.height = b.height;
        }
        left = std::min(left, b.left);
        top = std::min(top, b.top);
        right = std::max(right, b.left + b.width);
        bottom = std::max(bottom, b.top + b.height);
        least.width = std::min(least.width, b.width);
        least.height = std::min(least.height, b.height);
    }
    std::vector<double> widths;
    std::vector<double> heights;
    const std::size_t step = std::max<std::size_t>(1, boxes.size() / 1024);
    for (std::size_t i = 0; i < boxes.size(); i += step)
        if (IsFinite(boxes[i]) && HasArea(boxes[i]))
        {
            widths.push_back(boxes[i].width);
            heights.push_back(boxes[i].height);
        }
    LabelBox typical{0, 0, 1, 1};
    if (!widths.empty())
        typical = {0, 0, Median(widths), Median(heights)};

    CLabelPlacer placer;
    placer.Reset({left, top, right - left, bottom - top}, typical, least, count);
    std::vector<std::uint32_t> drawn;
    for (std::uint32_t i = 0; i < boxes.size(); ++i)
    {
        const LabelBox& box = boxes[i];
        if (!HasArea(box))
        {
            if (IsFinite(box))
                drawn.push_back(i);
            continue;
        }
        if (!placer.Blocked(box.left, box.top) && placer.TryPlace(box))
            drawn.push_back(i);
    }
    return drawn;
}

} // namespace marvex
