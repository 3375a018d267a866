#include "platform/linux/image_shrink.h"

#include <algorithm>
#include <vector>

namespace orr::platform::linux_backend {
namespace {

constexpr uint32_t unit = 1u << 16; // weights are 16.16 fixed point and sum to this

// For each target index along one axis, the source indices it covers and their weights.
// Target j covers source [j*n/m, (j+1)*n/m); scaled by m, source i covers [i*m, (i+1)*m)
// and target j covers [j*n, (j+1)*n), so overlaps are exact integers.
struct Axis {
    std::vector<uint32_t> start; // per target: offset into source/weight
    std::vector<uint32_t> source;
    std::vector<uint32_t> weight;
};

Axis contributions(uint32_t n, uint32_t m)
{
    Axis axis;
    axis.start.reserve(m + 1);
    for (uint64_t j = 0; j < m; ++j) {
        axis.start.push_back(static_cast<uint32_t>(axis.source.size()));
        uint64_t lo = j * n;
        uint64_t hi = (j + 1) * n;
        uint64_t first = lo / m;
        uint64_t last = (hi - 1) / m;
        uint32_t sum = 0;
        size_t heaviest = axis.weight.size();
        for (uint64_t i = first; i <= last; ++i) {
            uint64_t overlap = std::min(hi, (i + 1) * m) - std::max(lo, i * m);
            auto w = static_cast<uint32_t>(overlap * unit / n);
            axis.source.push_back(static_cast<uint32_t>(i));
            axis.weight.push_back(w);
            sum += w;
            if (w > axis.weight[heaviest])
                heaviest = axis.weight.size() - 1;
        }
        // Rounding down loses a few units; the heaviest source takes them so flat areas stay flat.
        axis.weight[heaviest] += unit - sum;
    }
    axis.start.push_back(static_cast<uint32_t>(axis.source.size()));
    return axis;
}

// A weighted sum of bytes whose weights add up to `unit` fits 32 bits (255 << 16).
uint8_t fixed_to_byte(uint32_t value)
{
    return static_cast<uint8_t>(std::min<uint32_t>((value + unit / 2) >> 16, 255));
}

} // namespace

PixelSize fitted_size(PixelSize size, uint32_t limit)
{
    uint32_t longer = std::max(size.width, size.height);
    if (limit == 0 || longer <= limit)
        return size;
    auto scale = [&](uint32_t side) {
        uint64_t scaled = (uint64_t(side) * limit * 2 + longer) / (uint64_t(longer) * 2);
        return static_cast<uint32_t>(std::max<uint64_t>(scaled, 1));
    };
    return { scale(size.width), scale(size.height) };
}

Image shrink_image(const Image& image, PixelSize size)
{
    if (size.width == 0 || size.height == 0 || size.width > image.width || size.height > image.height)
        return image;
    Axis across = contributions(image.width, size.width);
    Axis down = contributions(image.height, size.height);

    // Rows first: that pass runs over whole rows of bytes and vectorises, and it leaves fewer
    // rows for the pass across, whose weights differ from pixel to pixel.
    Image low(image.width, size.height);
    const size_t row_bytes = size_t(image.width) * 4;
    std::vector<uint32_t> sums(row_bytes);
    for (uint32_t y = 0; y < size.height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (uint32_t k = down.start[y]; k < down.start[y + 1]; ++k) {
            const uint8_t* in = image.row(down.source[k]);
            const uint32_t w = down.weight[k];
            for (size_t i = 0; i < row_bytes; ++i)
                sums[i] += w * in[i];
        }
        uint8_t* out = low.row(y);
        for (size_t i = 0; i < row_bytes; ++i)
            out[i] = fixed_to_byte(sums[i]);
    }

    Image result(size.width, size.height);
    for (uint32_t y = 0; y < size.height; ++y) {
        const uint8_t* in = low.row(y);
        uint8_t* out = result.row(y);
        for (uint32_t x = 0; x < size.width; ++x) {
            uint32_t b = 0, g = 0, r = 0;
            const uint32_t end = across.start[x + 1];
            for (uint32_t k = across.start[x]; k < end; ++k) {
                const uint8_t* pixel = in + size_t(across.source[k]) * 4;
                uint32_t w = across.weight[k];
                b += w * pixel[0];
                g += w * pixel[1];
                r += w * pixel[2];
            }
            out[x * 4] = fixed_to_byte(b);
            out[x * 4 + 1] = fixed_to_byte(g);
            out[x * 4 + 2] = fixed_to_byte(r);
            out[x * 4 + 3] = 0xff;
        }
    }
    return result;
}

} // namespace orr::platform::linux_backend
