#include "ScaleBar.h"

#include <cmath>
#include <initializer_list>

namespace marvex
{

ScaleBarStep ChooseScaleBar(double metresPerPixel, double targetPixels)
{
    if (!(metresPerPixel > 0) || !(targetPixels > 0) || !std::isfinite(metresPerPixel) ||
        !std::isfinite(targetPixels))
        return {};
    const double longest = metresPerPixel * targetPixels;
    if (!std::isfinite(longest) || longest <= 0)
        return {};
    // log10 may land a hair on either side of a power of ten; the decade
    // above and below are tried too, and a length that matches the target to
    // the last bits still counts as within it.
    const int decade = static_cast<int>(std::floor(std::log10(longest)));
    const double slack = longest * (1 + 1e-12);
    for (int exponent = decade + 1; exponent >= decade - 1; --exponent)
        for (const int mantissa : {5, 2, 1})
        {
            const double metres = mantissa * std::pow(10.0, exponent);
            if (metres <= slack)
                return {metres, metres / metresPerPixel, mantissa, exponent};
        }
    return {};
}

} // namespace marvex
