#include "platform/linux/text_recognition_tesseract.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orr::platform::linux_backend {

namespace {

// Below this many pixels, or this many lines, sharing the lines out gains less than it costs.
constexpr std::size_t min_pixels_to_share = 400'000;
constexpr std::size_t min_lines_to_share = 8;
// Pixels of background kept around each line image, as the whole-page pass sees them.
constexpr int line_padding = 2;
// Screenshots carry no resolution; say what a screen has instead of letting every call guess
// (and print its guess on standard error).
constexpr int screen_resolution = 96;

using Engine = std::unique_ptr<tesseract::TessBaseAPI>;

// Tesseract's line recogniser opens an OpenMP team of up to ten threads for every time step of
// every line. The steps are tiny, so the team spends its time at barriers, and on a busy machine
// each barrier waits for a thread the scheduler parked: measured here, one screenshot took a
// minute instead of a second. The setting belongs to the calling thread, so every thread that
// runs an engine turns OpenMP's regions off for itself first; the engines give the parallelism.
void run_openmp_serially()
{
    omp_set_max_active_levels(0);
}

Result<Engine> load_engine(tesseract::PageSegMode mode)
{
    run_openmp_serially();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // No language correction. Dictionaries are chosen when the model loads, so these go in with
    // the initialisation; the LSTM recogniser loads its own word lists unless lstm_use_matrix is
    // off, which is all that setting decides.
    std::vector<std::string> names { "load_system_dawg", "load_freq_dawg", "lstm_use_matrix" };
    std::vector<std::string> values { "0", "0", "0" };
    if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
        return Error("the English text-recognition model could not be loaded");
    api->SetPageSegMode(mode);
    return api;
}

std::string trimmed_reading(const char* text)
{
    std::string reading(text ? text : "");
    while (!reading.empty() && (reading.back() == '\n' || reading.back() == ' '))
        reading.pop_back();
    return reading;
}

// The image in grey. Given colour, the engine's thresholding picks its text from one channel, and
// on a toolkit's shaded buttons at screen size it then reads "Export" as "rem" or nothing at all;
// the brightness of each pixel keeps the letters apart from the button behind them.
std::vector<unsigned char> luminance(const RgbImage& image)
{
    std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    std::vector<unsigned char> grey(count);
    const unsigned char* rgb = image.pixels.data();
    for (std::size_t i = 0; i < count; ++i, rgb += 3)
        grey[i] = static_cast<unsigned char>((77u * rgb[0] + 150u * rgb[1] + 29u * rgb[2] + 128u) >> 8);
    return grey;
}

struct PixelBox {
    std::string text;
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct PixelLine {
    std::string text;
    int left = 0, top = 0, right = 0, bottom = 0;
    std::vector<PixelBox> words;
    Pix* image = nullptr; // the line's own pixels, for an engine of its own
    int image_left = 0, image_top = 0; // where they lie in the page
};

// The word at the iterator, its box moved by (dx, dy); none without a reading or a box.
std::optional<PixelBox> word_at(const tesseract::ResultIterator& at, int dx, int dy)
{
    std::unique_ptr<char[]> text(at.GetUTF8Text(tesseract::RIL_WORD));
    PixelBox word;
    if (!text || !at.BoundingBox(tesseract::RIL_WORD, &word.left, &word.top, &word.right, &word.bottom))
        return std::nullopt;
    word.text = trimmed_reading(text.get());
    if (word.text.empty())
        return std::nullopt;
    word.left += dx;
    word.right += dx;
    word.top += dy;
    word.bottom += dy;
    return word;
}

class TesseractEngines final : public TesseractRecognizer {
public:
    explicit TesseractEngines(std::size_t engines)
        : m_wanted(std::max<std::size_t>(1, engines))
    {
    }
    ~TesseractEngines() override = default;

    void prepare() override
    {
        std::lock_guard lock(m_mutex);
        (void)ensure_engines();
    }

    Result<std::vector<RecognizedLine>> recognize(const RgbImage& image) override
    {
        if (image.width <= 0 || image.height <= 0
            || image.pixels.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3)
            return Error("no image to recognise");
        std::lock_guard lock(m_mutex);
        run_openmp_serially();
        if (!ensure_engines())
            return Error("the English text-recognition model could not be loaded");

        tesseract::TessBaseAPI& page = *m_page;
        std::vector<unsigned char> grey = luminance(image);
        page.SetImage(grey.data(), image.width, image.height, 1, image.width);
        page.SetSourceResolution(screen_resolution);
        std::vector<PixelLine> lines;
        bool recognized = shares_lines(image) ? recognize_line_by_line(page, lines) : recognize_whole(page, lines);
        page.Clear();
        if (!recognized)
            return Error("text recognition failed");

        std::vector<RecognizedLine> out;
        out.reserve(lines.size());
        const double width = image.width;
        const double height = image.height;
        for (PixelLine& line : lines) {
            std::vector<RecognizedWord> words;
            words.reserve(line.words.size());
            for (PixelBox& word : line.words)
                words.push_back(
                    RecognizedWord { std::move(word.text), word.left / width, (height - word.bottom) / height,
                        (word.right - word.left) / width, (word.bottom - word.top) / height });
            out.push_back(RecognizedLine { std::move(line.text), line.left / width, (height - line.bottom) / height,
                (line.right - line.left) / width, (line.bottom - line.top) / height, std::move(words) });
        }
        return out;
    }

private:
    bool ensure_engines()
    {
        if (!m_page) {
            auto page = load_engine(tesseract::PSM_SPARSE_TEXT);
            if (page.is_error())
                return false;
            m_page = page.release_value();
        }
        while (m_wanted > 1 && m_lines.size() < m_wanted) {
            auto engine = load_engine(tesseract::PSM_SINGLE_LINE);
            if (engine.is_error())
                return false;
            m_lines.push_back(engine.release_value());
        }
        return true;
    }

    bool shares_lines(const RgbImage& image) const
    {
        return m_wanted > 1
            && static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) >= min_pixels_to_share;
    }

    static bool recognize_whole(tesseract::TessBaseAPI& page, std::vector<PixelLine>& out)
    {
        if (page.Recognize(nullptr) != 0)
            return false;
        std::unique_ptr<tesseract::ResultIterator> at(page.GetIterator());
        if (!at)
            return true;
        // Word by word; a line begins at its first word. Words of a line without a reading or a
        // box are dropped with it.
        bool in_kept_line = false;
        do {
            if (at->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                std::unique_ptr<char[]> text(at->GetUTF8Text(tesseract::RIL_TEXTLINE));
                PixelLine found;
                in_kept_line = text
                    && at->BoundingBox(tesseract::RIL_TEXTLINE, &found.left, &found.top, &found.right, &found.bottom);
                if (in_kept_line) {
                    found.text = trimmed_reading(text.get());
                    out.push_back(std::move(found));
                }
            }
            if (in_kept_line) {
                if (auto word = word_at(*at, 0, 0))
                    out.back().words.push_back(std::move(*word));
            }
        } while (at->Next(tesseract::RIL_WORD));
        return true;
    }

    // The page's layout, then each line's image read by the line engines, shared round-robin.
    bool recognize_line_by_line(tesseract::TessBaseAPI& page, std::vector<PixelLine>& out)
    {
        std::unique_ptr<tesseract::PageIterator> layout(page.AnalyseLayout());
        if (layout) {
            do {
                PixelLine line;
                if (!layout->BoundingBox(tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right, &line.bottom))
                    continue;
                line.image = layout->GetImage(
                    tesseract::RIL_TEXTLINE, line_padding, page.GetInputImage(), &line.image_left, &line.image_top);
                if (line.image)
                    out.push_back(std::move(line));
            } while (layout->Next(tesseract::RIL_TEXTLINE));
        }
        if (out.size() < min_lines_to_share) {
            release_images(out);
            out.clear();
            return recognize_whole(page, out);
        }

        std::vector<char> succeeded(m_lines.size(), 1);
        auto read_lines = [&](std::size_t engine) {
            run_openmp_serially();
            tesseract::TessBaseAPI& api = *m_lines[engine];
            try {
                for (std::size_t i = engine; i < out.size(); i += m_lines.size()) {
                    api.SetImage(out[i].image);
                    api.SetSourceResolution(screen_resolution);
                    std::unique_ptr<char[]> text(api.GetUTF8Text());
                    out[i].text = trimmed_reading(text.get());
                    std::unique_ptr<tesseract::ResultIterator> at(api.GetIterator());
                    if (at) {
                        do {
                            if (auto word = word_at(*at, out[i].image_left, out[i].image_top))
                                out[i].words.push_back(std::move(*word));
                        } while (at->Next(tesseract::RIL_WORD));
                    }
                }
            } catch (...) {
                succeeded[engine] = 0;
            }
            api.Clear();
        };
        std::vector<std::thread> helpers;
        for (std::size_t engine = 1; engine < m_lines.size(); ++engine)
            helpers.emplace_back(read_lines, engine);
        read_lines(0);
        for (std::thread& helper : helpers)
            helper.join();
        release_images(out);
        return std::find(succeeded.begin(), succeeded.end(), 0) == succeeded.end();
    }

    static void release_images(std::vector<PixelLine>& lines)
    {
        for (PixelLine& line : lines) {
            if (line.image)
                pixDestroy(&line.image);
        }
    }

    const std::size_t m_wanted;
    std::mutex m_mutex;
    Engine m_page;
    std::vector<Engine> m_lines;
};

} // namespace

std::unique_ptr<TesseractRecognizer> TesseractRecognizer::create(std::size_t engines)
{
    return std::make_unique<TesseractEngines>(engines);
}

std::size_t TesseractRecognizer::default_engine_count()
{
    std::size_t processors = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(processors / 2, 2, 4);
}

std::unique_ptr<TesseractRecognizer> make_tesseract_recognizer()
{
    return TesseractRecognizer::create(TesseractRecognizer::default_engine_count());
}

} // namespace orr::platform::linux_backend
