#pragma once

namespace marvex
{

// A scale bar of a round length: mantissa (1, 2 or 5) times ten to the
// exponent, in metres, and how many pixels that is.
struct ScaleBarStep
{
    double metres = 0; // 0 when there is no bar to draw
    double pixels = 0;
    int mantissa = 0;
    int exponent = 0;
};

// The longest round length whose bar is no longer than targetPixels at this
// scale. Nothing for a scale or target that is not a positive number.
ScaleBarStep ChooseScaleBar(double metresPerPixel, double targetPixels);

} // namespace marvex
