#include "roll/RollScale.h"

#include <algorithm>

namespace qw {

RollScale RollScale::fitted(int zoom, int height)
{
    int z = kMinZoom;
    while (z < kMaxZoom && z < zoom) {
        z *= 2;
    }
    return {z, std::max(height, static_cast<int>(RollImage::kHeight))};
}

int RollScale::zoomedIn(int zoom) { return std::min(fitted(zoom, 0).zoom * 2, kMaxZoom); }

int RollScale::zoomedOut(int zoom) { return std::max(fitted(zoom, 0).zoom / 2, kMinZoom); }

int RollScale::rowTop(int row) const
{
    // The first y with y * 128 / height >= row: row * height / 128, rounded up.
    return static_cast<int>((static_cast<int64_t>(row) * height + RollImage::kHeight - 1) / RollImage::kHeight);
}

double RollScale::columnAt(double x) const
{
    if (zoom == 1) {
        return x;
    }
    // Pixel p covers p .. p + 1 and its centre lies at p + 0.5: that centre's place in columns,
    // less the half that the roll's rounding to the nearest column adds back.
    return (x + 0.5) / zoom - 0.5;
}

int RollScale::scrollMaximum(int pixels) const
{
    // One column short of the end, as the designed bar (9125 over 474 pixels) has it.
    return std::max(0, RollImage::kWidth - 1 - visibleColumns(pixels));
}

} // namespace qw
