// The text-recognition search on screenshot-sized JPEGs, as the companion page sends them: the
// whole search (Base64, JPEG decoding, recognition, scoring) through the module's C entry.
// Run by hand: build/release/bench/orr_bench --benchmark_filter=OcrSearch
#include "core/encoding.h"
#include "pelloch_ax/module.h"
#include "pelloch_ax/pelloch_ax.h"
#include "platform/linux/text_recognition_tesseract.h"
#include "text_image.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

using orr::platform::linux_backend::TesseractRecognizer;

// Engines are kept for the process's life, as in the product.
TesseractRecognizer& recognizer(std::size_t engines)
{
    static std::map<std::size_t, TesseractRecognizer*> made;
    TesseractRecognizer*& engine = made[engines];
    if (!engine) {
        engine = TesseractRecognizer::create(engines).release();
        engine->prepare();
    }
    return *engine;
}

void search_screenshot(benchmark::State& state, int width, int height, const char* target)
{
    orr::pelloch_ax::ModuleHost host;
    host.text = &recognizer(static_cast<std::size_t>(state.range(0)));
    orr::pelloch_ax::install(host);
    std::string image = orr::base64_encode(orr::testing::render_application_screenshot(width, height).jpeg(85));
    pelloch_string* wanted = pelloch_string_create(target, std::char_traits<char>::length(target));
    pelloch_string* base64 = pelloch_string_create(image.data(), image.size());
    // The engine loads its model on first use; the product pays that once per process.
    pelloch_find_ocr_element(wanted, base64);
    std::string last;
    for (auto _ : state) {
        pelloch_string* answer = pelloch_find_ocr_element(wanted, base64);
        last.assign(pelloch_string_data(answer), pelloch_string_size(answer));
        benchmark::DoNotOptimize(last);
    }
    state.SetLabel(last);
    pelloch_string_release(base64);
    pelloch_string_release(wanted);
    pelloch_autorelease_drain();
    orr::pelloch_ax::uninstall();
}

void BM_OcrSearch_1568x980(benchmark::State& state)
{
    search_screenshot(state, 1568, 980, "Save Changes");
}
void BM_OcrSearch_1920x1080(benchmark::State& state)
{
    search_screenshot(state, 1920, 1080, "Save Changes");
}

// The argument is the number of engines: 1 recognises the image whole, the product uses
// TesseractRecognizer::default_engine_count() (2 to 4).
BENCHMARK(BM_OcrSearch_1568x980)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_OcrSearch_1920x1080)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
