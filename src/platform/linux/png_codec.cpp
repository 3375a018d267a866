#include "platform/linux/png_codec.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace orr::platform::linux_backend {
namespace {

// libpng reports errors by longjmp; the message is kept here for the Result. Nothing with a
// destructor lives between a setjmp and the libpng calls it guards.
struct ErrorSlot {
    char message[256] = "";
};

void on_error(png_structp png, png_const_charp message)
{
    auto* slot = static_cast<ErrorSlot*>(png_get_error_ptr(png));
    std::snprintf(slot->message, sizeof slot->message, "%s", message ? message : "libpng error");
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) { }

void append_output(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flush_output(png_structp) { }

struct Input {
    std::string_view bytes;
    size_t offset = 0;
};

void read_input(png_structp png, png_bytep data, png_size_t length)
{
    auto* input = static_cast<Input*>(png_get_io_ptr(png));
    if (input->bytes.size() - input->offset < length)
        png_error(png, "the PNG data ends early");
    std::memcpy(data, input->bytes.data() + input->offset, length);
    input->offset += length;
}

// The sides libpng accepts (its default is a million) and deflate's largest expansion: each
// two-bit code can stand for a 258-byte copy, so a byte of compressed data gives at most 1032.
constexpr png_uint_32 max_side = 1 << 15;
constexpr uint64_t max_inflate_ratio = 1032;

// Level 1 without row filters: on screen content (flat areas, anti-aliased text) it gives files
// about as small as the default level with adaptive filters, in half the time or less.
constexpr int compression_level = 1;

bool encode_into(const Image& image, std::string& out, ErrorSlot& error)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
    if (!png) {
        std::snprintf(error.message, sizeof error.message, "cannot start the PNG encoder");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &out, append_output, flush_output);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, compression_level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (uint32_t y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.row(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool decode_into(Input& input, Image& image, std::vector<png_bytep>& rows, ErrorSlot& error)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
    if (!png) {
        std::snprintf(error.message, sizeof error.message, "cannot start the PNG decoder");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &input, read_input);
    // libpng refuses a header beyond these sides itself, before anything is allocated.
    png_set_user_limits(png, max_side, max_side);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int color = png_get_color_type(png, info);
    // The pixels come from the compressed data after the header, which deflate expands at most
    // max_inflate_ratio times: a header that claims more than the rest of the file can hold is
    // refused before the picture is allocated.
    const uint64_t bits_per_row = uint64_t(width) * png_get_channels(png, info) * png_get_bit_depth(png, info);
    const uint64_t least_inflated = (bits_per_row + 7) / 8 * height;
    const uint64_t present = input.bytes.size() - input.offset;
    if (least_inflated > (present + 1) * max_inflate_ratio)
        png_error(png, "the PNG data is too short for the size its header claims");
    png_set_expand(png);
    png_set_strip_16(png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (color & PNG_COLOR_MASK_ALPHA)
        png_set_strip_alpha(png);
    png_set_bgr(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        png_error(png, "unexpected PNG row layout");
    // Screens are far below this; the bound keeps a hostile header from asking for gigabytes.
    if (width == 0 || height == 0 || uint64_t(width) * height > (uint64_t(1) << 28))
        png_error(png, "PNG picture too large");
    image = Image(width, height);
    rows.resize(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = image.row(y);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

Result<std::string> encode_png(const Image& image)
{
    if (image.width == 0 || image.height == 0 || image.bgrx.size() != size_t(image.width) * image.height * 4)
        return Error("cannot encode an empty or inconsistent picture");
    std::string out;
    out.reserve(image.bgrx.size() / 4);
    ErrorSlot error;
    if (!encode_into(image, out, error))
        return Error(error.message);
    return out;
}

Result<Image> decode_png(std::string_view bytes)
{
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
        return Error("not a PNG file");
    Input input { bytes };
    Image image;
    std::vector<png_bytep> rows;
    ErrorSlot error;
    if (!decode_into(input, image, rows, error))
        return Error(error.message);
    return image;
}

} // namespace orr::platform::linux_backend
