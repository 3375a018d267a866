// A summon's screenshot, from the picture to its Base64 PNG: 1920 x 1080 through the private
// files, the shrinking step to 1280 and the encoding, on one thread. With $DISPLAY set, the
// same through the X11 screen source as well (an Xvfb of 1920 x 1080 for comparable figures).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/orr_bench --benchmark_filter=Screenshot
#include "agent/screen_capture.h"
#include "core/log.h"
#include "platform/fake/screen_fake.h"
#include "platform/linux/capture_files_posix.h"
#include "platform/linux/image_shrink.h"
#include "platform/linux/png_codec.h"
#include "platform/linux/screen_x11.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>

namespace {

using namespace orr;
using namespace orr::platform;

// Something like a desktop: a gradient background and three overlapping windows with title bars
// and lines of anti-aliased text, drawn with cairo (random noise would make PNG look slower
// than it is on real screens).
Image desktop_like(uint32_t width, uint32_t height)
{
    // CAIRO_FORMAT_RGB24 keeps a pixel in 32 bits with the top 8 unused, which is why the rows are
    // copied below as four bytes a pixel.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(width), int(height));
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, width, height);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.15, 0.25, 0.4);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.4, 0.2, 0.3);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
    const char* words[] = { "The", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "function", "return",
        "const", "screenshot", "capture", "window", "display", "pointer", "island", "summon", "context" };
    // The fixed seed repeats the same choice of words, colours and line ends on each run, so
    // figures from two runs compare the same layout.
    std::mt19937 random(7);
    struct Box {
        double x, y, w, h;
    };
    // Painted in this order, so a later window covers the earlier ones. The boxes are laid out for
    // 1920 x 1080: the second ends at x = 700 + 1150 = 1850 and y = 200 + 820 = 1020.
    const Box windows[] = { { 60, 40, 1100, 760 }, { 700, 200, 1150, 820 }, { 200, 600, 700, 420 } };
    cairo_select_font_face(cr, "sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 13);
    for (const auto& w : windows) {
        cairo_set_source_rgb(cr, 0.98, 0.98, 0.98);
        cairo_rectangle(cr, w.x, w.y, w.w, w.h);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.8, 0.8, 0.82);
        cairo_rectangle(cr, w.x, w.y, w.w, 28);
        cairo_fill(cr);
        // y is the text's baseline. The first window has them from 90 up to below 40 + 760 - 10 =
        // 790 in steps of 18, which makes 39 lines; the last is at 774.
        for (double y = w.y + 50; y < w.y + w.h - 10; y += 18) {
            cairo_set_source_rgb(cr, (random() % 3) * 0.2, 0.1, 0.2);
            // The header has no step because x moves by the measured width of the word just drawn.
            // Stopping 120 pixels before the right edge leaves room for the last word of the line.
            for (double x = w.x + 12; x < w.x + w.w - 120;) {
                const char* word = words[random() % std::size(words)];
                cairo_move_to(cr, x, y);
                cairo_show_text(cr, word);
                cairo_text_extents_t extents;
                cairo_text_extents(cr, word, &extents);
                x += extents.x_advance + 5;
                // About one word in nine ends its line early, so the right edge is ragged like
                // real text.
                if (random() % 9 == 0)
                    break;
            }
        }
    }
    // Cairo must finish any pending drawing before the pixels are read directly from its memory.
    cairo_surface_flush(surface);
    Image image(width, height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // A cairo row may be longer than width * 4 bytes, so the source advances by the stride while
    // the image's own rows advance through row().
    int stride = cairo_image_surface_get_stride(surface);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(image.row(y), data + size_t(y) * stride, size_t(width) * 4);
    // The pixel pointer belongs to the surface, so both objects are released after the copy. The
    // context holds a reference to the surface, which goes away once both are destroyed.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return image;
}

std::string bench_directory()
{
    // The process id keeps two benchmark runs at the same time out of each other's folder. The
    // name is just built here; the benchmarks that use it remove the folder when they end.
    auto dir = std::filesystem::temp_directory_path() / ("orr-capture-bench-" + std::to_string(getpid()));
    return dir.string();
}

// The picture is drawn once before the loop and served by a fake display, so neither cairo nor an
// X server is part of the measured time.
void BM_ScreenshotPipeline(benchmark::State& state)
{
    fake::FakeScreenSource screen;
    // The id must be the one given to set_display_image below, so that the main display has a
    // picture.
    screen.set_main_display(1);
    screen.set_display_image(1, std::make_shared<Image>(desktop_like(1920, 1080)));
    std::string dir = bench_directory();
    auto files = linux_backend::make_capture_files(dir);
    agent::AgentFlags flags;
    ScopedLogCapture quiet;
    size_t chars = 0;
    for (auto _ : state) {
        // Emptied in each round so that captured log lines do not pile up over many iterations.
        quiet.clear();
        agent::Screenshot shot = agent::capture_screenshot({ screen, *files, flags });
        // SkipWithError does not leave the loop by itself, hence the break.
        if (!shot.base64) {
            state.SkipWithError("the capture failed");
            break;
        }
        chars = shot.base64->size();
    }
    // The size from the last completed round; it stays 0 if the first capture fails.
    state.counters["base64_chars"] = double(chars);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ScreenshotPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScreenshotPngEncodeFull(benchmark::State& state)
{
    Image image = desktop_like(1920, 1080);
    for (auto _ : state)
        benchmark::DoNotOptimize(linux_backend::encode_png(image));
}
BENCHMARK(BM_ScreenshotPngEncodeFull)->Unit(benchmark::kMillisecond);

void BM_ScreenshotShrink(benchmark::State& state)
{
    Image image = desktop_like(1920, 1080);
    // 1920 x 1080 to 1280 x 720 keeps the 16:9 shape and divides both sides by 1.5.
    for (auto _ : state)
        benchmark::DoNotOptimize(linux_backend::shrink_image(image, { 1280, 720 }));
}
BENCHMARK(BM_ScreenshotShrink)->Unit(benchmark::kMillisecond);

void BM_ScreenshotPngDecodeFull(benchmark::State& state)
{
    // Encoded once before the loop, so the figure holds the decoding alone.
    std::string png = linux_backend::encode_png(desktop_like(1920, 1080)).value();
    for (auto _ : state)
        benchmark::DoNotOptimize(linux_backend::decode_png(png));
}
BENCHMARK(BM_ScreenshotPngDecodeFull)->Unit(benchmark::kMillisecond);

// The private files, shrinking and encoding are the same as in BM_ScreenshotPipeline, so the
// difference between the two comes mainly from where the picture is read and what it shows.
void BM_ScreenshotFromX11(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no $DISPLAY");
        return;
    }
    auto screen = linux_backend::make_screen_source();
    std::string dir = bench_directory();
    auto files = linux_backend::make_capture_files(dir);
    agent::AgentFlags flags;
    ScopedLogCapture quiet;
    for (auto _ : state) {
        quiet.clear();
        agent::Screenshot shot = agent::capture_screenshot({ *screen, *files, flags });
        if (!shot.base64) {
            state.SkipWithError(("the capture failed: " + shot.status).c_str());
            break;
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ScreenshotFromX11)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads the display's picture and does nothing more. The display id is looked up once, outside the
// measured loop.
void BM_ScreenshotX11DisplayImage(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no $DISPLAY");
        return;
    }
    auto screen = linux_backend::make_screen_source();
    DisplayId display = screen->main_display();
    for (auto _ : state)
        benchmark::DoNotOptimize(screen->display_image(display));
}
BENCHMARK(BM_ScreenshotX11DisplayImage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
