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

// The chosen boxes by the cells of a uniform grid they cover, so that a new
// box is tested only against its neighbours. A cell is as large as a typical
// label: most labels cover one to four cells, whatever a few large ones do.
class CLabelGrid
{
public:
    explicit CLabelGrid(std::span<const LabelBox> boxes)
    {
        std::vector<double> widths;
        std::vector<double> heights;
        double right = 0;
        double bottom = 0;
        for (const LabelBox& b : boxes)
        {
            if (!IsFinite(b) || !HasArea(b))
                continue;
            if (widths.empty())
            {
                m_left = b.left;
                m_top = b.top;
                right = b.left + b.width;
                bottom = b.top + b.height;
            }
            m_left = std::min(m_left, b.left);
            m_top = std::min(m_top, b.top);
            right = std::max(right, b.left + b.width);
            bottom = std::max(bottom, b.top + b.height);
            widths.push_back(b.width);
            heights.push_back(b.height);
        }
        if (widths.empty())
            return;
        m_cell = std::max(Median(widths), Median(heights));
        // Labels spread far apart would ask for a huge grid: its cells grow
        // until it has a few for each label.
        const double limit = std::max(4.0 * static_cast<double>(widths.size()), 1024.0);
        double columns = 0;
        double rows = 0;
        for (;;)
        {
            columns = std::floor((right - m_left) / m_cell) + 1;
            rows = std::floor((bottom - m_top) / m_cell) + 1;
            if (columns * rows <= limit)
                break;
            m_cell *= 2;
        }
        m_columns = static_cast<std::size_t>(columns);
        m_rows = static_cast<std::size_t>(rows);
        m_head.assign(m_columns * m_rows, kNone);
    }

    // Tests box against the chosen ones; takes it when it collides with none.
    bool TryAdd(const LabelBox& box, std::uint32_t id, std::span<const LabelBox> boxes)
    {
        std::size_t c0, c1, r0, r1;
        Cells(box, c0, c1, r0, r1);
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c)
                for (std::uint32_t e = m_head[r * m_columns + c]; e != kNone; e = m_next[e])
                    if (Overlap(boxes[m_box[e]], box))
                        return false;
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c)
            {
                std::uint32_t& head = m_head[r * m_columns + c];
                m_box.push_back(id);
                m_next.push_back(head);
                head = static_cast<std::uint32_t>(m_box.size() - 1);
            }
        return true;
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    std::size_t Index(double offset, std::size_t count) const
    {
        const double cell = std::floor(offset / m_cell);
        return static_cast<std::size_t>(std::clamp(cell, 0.0, static_cast<double>(count - 1)));
    }
    void Cells(const LabelBox& b, std::size_t& c0, std::size_t& c1, std::size_t& r0,
               std::size_t& r1) const
    {
        c0 = Index(b.left - m_left, m_columns);
        c1 = Index(b.left + b.width - m_left, m_columns);
        r0 = Index(b.top - m_top, m_rows);
        r1 = Index(b.top + b.height - m_top, m_rows);
    }

    double m_left = 0;
    double m_top = 0;
    double m_cell = 1;
    std::size_t m_columns = 0;
    std::size_t m_rows = 0;
    std::vector<std::uint32_t> m_head; // a cell's latest entry
    std::vector<std::uint32_t> m_next; // an entry's next in its cell
    std::vector<std::uint32_t> m_box;  // an entry's box
};

} // namespace

std::vector<std::uint32_t> ThinLabels(std::span<const LabelBox> boxes)
{
    std::vector<std::uint32_t> drawn;
    CLabelGrid grid(boxes);
    for (std::uint32_t i = 0; i < boxes.size(); ++i)
    {
        const LabelBox& box = boxes[i];
        if (!IsFinite(box))
            continue;
        if (!HasArea(box) || grid.TryAdd(box, i, boxes))
            drawn.push_back(i);
    }
    return drawn;
}

} // namespace marvex
