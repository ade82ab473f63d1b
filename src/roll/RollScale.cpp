#include "roll/RollScale.h"

#include <algorithm>
#include <cstring>

namespace qw {

namespace {

// Columns from `column` on, each repeated Zoom times, from the pixel `skip` (0 <= skip < Zoom)
// of the first one, into w pixels.
template <int Zoom> void widenRow(const uint32_t* src, int column, int skip, int w, uint32_t* out)
{
    int i = 0;
    if (skip > 0) {
        const uint32_t v = src[column++];
        for (; i < w && skip < Zoom; ++i, ++skip) {
            out[i] = v;
        }
    }
    for (; i + Zoom <= w; i += Zoom) {
        const uint32_t v = src[column++];
        for (int k = 0; k < Zoom; ++k) {
            out[i + k] = v;
        }
    }
    if (i < w) {
        const uint32_t v = src[column];
        for (; i < w; ++i) {
            out[i] = v;
        }
    }
}

} // namespace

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

void RollScale::copyScaled(const RollImage& image, int x, int y, int w, int h, uint32_t* out,
                           std::size_t outStride) const
{
    if (w <= 0 || h <= 0) {
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(w) * sizeof(uint32_t);
    const int column = x / zoom;
    const int skip = x % zoom;
    int lastRow = -1;
    const uint32_t* lastOut = nullptr;
    for (int j = 0; j < h; ++j, out += outStride) {
        const int row = rowAt(y + j);
        // A picture row that stretches over several screen rows is widened once and copied.
        if (row == lastRow) {
            std::memcpy(out, lastOut, rowBytes);
            continue;
        }
        const uint32_t* src = image.bits() + static_cast<std::size_t>(row) * RollImage::kWidth;
        switch (zoom) {
        case 1: std::memcpy(out, src + x, rowBytes); break;
        case 2: widenRow<2>(src, column, skip, w, out); break;
        case 4: widenRow<4>(src, column, skip, w, out); break;
        default: widenRow<8>(src, column, skip, w, out); break;
        }
        lastRow = row;
        lastOut = out;
    }
}

} // namespace qw
