// Redaction and inline-image extraction of transcript chunks: throughput on a generated
// transcript corpus, and the inputs built to make a backtracking engine explode (each should
// take about a second at most on 8 MiB).
#include "orrivale-sync/src/redact/images.h"
#include "orrivale-sync/src/redact/redact.h"
#include "orrivale-sync/src/redact/trace_chunk.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>

using namespace orrivale_sync::redact;

namespace {

constexpr size_t kEightMiB = 8 * 1024 * 1024;

std::string repeat_to(const std::string& unit, size_t size) {
    std::string out;
    out.reserve(size + unit.size());
    while (out.size() < size)
        out += unit;
    out.resize(size);
    return out;
}

// Lines shaped like the coding agents' transcripts: prose and code with escaped line breaks,
// tool calls whose arguments are JSON text, tool results, an occasional image and secret.
const std::string& corpus() {
    static const std::string text = [] {
        std::mt19937 rng(42);
        const std::string words[] = {"the", "function", "returns", "value", "const", "std::string", "error", "file",
            "path", "src/main.cpp", "return", "if", "else", "for", "auto", "nullptr", "template", "build", "test",
            "passes", "#include", "<vector>", "i++", "=", "{", "}", "(", ")", "0x1F", "42", "é", "naïve", "über"};
        auto prose = [&](size_t count) {
            std::string out;
            for (size_t i = 0; i < count; ++i) {
                out += words[rng() % std::size(words)];
                out += (rng() % 9 == 0) ? "\n" : " ";
            }
            return out;
        };
        std::string image(6000, 'A');
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[rng() % 64];
        std::string out;
        size_t n = 0;
        while (out.size() < 24 * 1024 * 1024) {
            nlohmann::json line;
            line["uuid"] = "0f0e0d0c-" + std::to_string(n);
            line["timestamp"] = "2026-12-26T10:00:00.000Z";
            line["cwd"] = "/home/dev/code/app";
            switch (n % 5) {
            case 0:
                line["type"] = "user";
                line["message"] = {{"role", "user"}, {"content", prose(40)}};
                break;
            case 1:
                line["type"] = "assistant";
                line["message"] = {{"role", "assistant"},
                    {"content", nlohmann::json::array({{{"type", "text"}, {"text", prose(120)}},
                                    {{"type", "tool_use"}, {"name", "bash"},
                                        {"input", nlohmann::json({{"command", "grep -rn \"x\" src\n" + prose(10)}}).dump()}}})}};
                break;
            case 2:
                line["type"] = "user";
                line["toolUseResult"] = {{"stdout", prose(300)}, {"exit", 0}};
                break;
            case 3:
                line["type"] = "summary";
                line["summary"] = prose(8);
                break;
            default:
                line["type"] = "user";
                if (n % 40 == 4)
                    line["message"] = {{"content", nlohmann::json::array({{{"type", "image"},
                                           {"source", {{"type", "base64"}, {"media_type", "image/png"}, {"data", image}}}}})}};
                else if (n % 40 == 9)
                    line["message"] = {{"content", "export API_TOKEN=" + std::string("ab12CD34") + "ef56GH78\n" + prose(20)}};
                else
                    line["message"] = {{"content", prose(60)}};
            }
            out += line.dump();
            out += '\n';
            ++n;
        }
        return out;
    }();
    return text;
}

void run_redact(benchmark::State& state, const std::string& input) {
    for (auto _ : state) {
        std::string out = redact_text(input);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void run_chunk(benchmark::State& state, const std::string& input) {
    for (auto _ : state) {
        ExtractedChunk out = extract_images_and_redact(input);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_RedactTextTranscript(benchmark::State& state) { run_redact(state, corpus()); }
void BM_ExtractInlineImagesTranscript(benchmark::State& state) {
    for (auto _ : state) {
        ExtractedChunk out = extract_inline_images(corpus());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus().size()));
}
void BM_ExtractImagesAndRedactTranscript(benchmark::State& state) { run_chunk(state, corpus()); }

// JSON lines whose string holds JSON text whose string holds JSON text, and so on, with an
// assignment at the bottom: every level must be looked into, and none more than a few times.
std::string nested_json_lines(size_t size) {
    std::string line = nlohmann::json({{"k", "token=" + std::string("abcd") + "efgh " + std::string(20000, 'a')}}).dump();
    for (int level = 0; level < 12; ++level)
        line = nlohmann::json({{"k", line}}).dump();
    return repeat_to(line + "\n", size);
}

const std::string& adversarial(int which) {
    static const std::string inputs[] = {
        repeat_to("-----BEGIN PRIVATE" " KEY-----\n", kEightMiB),
        repeat_to("token", kEightMiB),
        repeat_to("a-", kEightMiB),
        std::string(kEightMiB, '-'),
        repeat_to("Bearer ", kEightMiB),
        repeat_to("token=", kEightMiB),
        repeat_to("sk-", kEightMiB),
        repeat_to("eyJ-", kEightMiB),
        repeat_to("eyJaaaaaaaaaa.", kEightMiB),
        repeat_to("bearer ", kEightMiB / 2) + std::string(kEightMiB / 2, ' '),
        nested_json_lines(kEightMiB),
    };
    return inputs[which];
}

void BM_RedactAdversarial(benchmark::State& state) { run_redact(state, adversarial(static_cast<int>(state.range(0)))); }
void BM_ChunkAdversarial(benchmark::State& state) { run_chunk(state, adversarial(static_cast<int>(state.range(0)))); }

} // namespace

BENCHMARK(BM_RedactTextTranscript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractInlineImagesTranscript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractImagesAndRedactTranscript)->Unit(benchmark::kMillisecond);
// 0: BEGIN lines without END, 1: one identifier, 2: a-a-a-, 3: hyphens, 4: Bearer, 5: token=, 6: sk-,
// 7: eyJ-, 8: eyJ with one dot each, 9: bearer words then blanks, 10: JSON text nested 13 levels
BENCHMARK(BM_RedactAdversarial)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChunkAdversarial)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);
