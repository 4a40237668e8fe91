#pragma once

#include <cstddef>

namespace marvex
{

// Whether every entry of a table of texts has an id of its own: under a
// shared id the later text would never be shown. For a static_assert.
template <typename Entry, std::size_t N> constexpr bool IdsAreUnique(const Entry (&entries)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j)
            if (entries[i].id == entries[j].id)
                return false;
    return true;
}

} // namespace marvex
