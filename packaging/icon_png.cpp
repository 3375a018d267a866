// Writes the application's default window icon (32 x 32 RGBA) as a PNG file: the icon the
// desktop entry names, so the launcher, the notification server and the tray show the same one.
#include "context/default_icon.h"

#include <png.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <out.png>\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        std::fclose(out);
        std::remove(argv[1]);
        return 1;
    }
    auto pixels = orr::context::default_icon_rgba();
    png_init_io(png, out);
    png_set_IHDR(png, info, orr::context::kDefaultIconWidth, orr::context::kDefaultIconHeight, 8, PNG_COLOR_TYPE_RGBA,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < orr::context::kDefaultIconHeight; ++y)
        png_write_row(png, pixels.data() + size_t(y) * orr::context::kDefaultIconWidth * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0 ? 0 : 1;
}
