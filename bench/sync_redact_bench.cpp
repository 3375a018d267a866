// Redaction and inline-image extraction of transcript chunks: throughput on a generated
// transcript corpus, and the inputs built to make a backtracking engine explode (each should
// take about a second at most on 8 MiB).
#include "orrivale-sync/redact/images.h"
#include "orrivale-sync/redact/redact.h"
#include "orrivale-sync/redact/trace_chunk.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>

using namespace orrivale_sync::redact;

namespace {

constexpr size_t kEightMiB = 8 * 1024 * 1024;

std::string repeat_to(const std::string& unit, size_t size)
{
    std::string out;
    out.reserve(size + unit.size());
    while (out.size() < size)
        out += unit;
    out.resize(size);
    return out;
}

// A transcript line with the members every line of a coding agent carries.
nlohmann::json transcript_line(size_t n)
{
    nlohmann::json line;
    line["uuid"] = "0f0e0d0c-" + std::to_string(n);
    line["timestamp"] = "2026-12-26T10:00:00.000Z";
    line["cwd"] = "/home/dev/code/app";
    return line;
}

// Lines shaped like the coding agents' transcripts: prose and code with escaped line breaks,
// tool calls whose arguments are JSON text, tool results, an occasional image and secret.
const std::string& corpus()
{
    static const std::string text = [] {
        std::mt19937 rng(42);
        const std::string words[] = { "the", "function", "returns", "value", "const", "std::string", "error", "file",
            "path", "src/main.cpp", "return", "if", "else", "for", "auto", "nullptr", "template", "build", "test",
            "passes", "#include", "<vector>", "i++", "=", "{", "}", "(", ")", "0x1F", "42", "é", "naïve", "über" };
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
            nlohmann::json line = transcript_line(n);
            switch (n % 5) {
            case 0:
                line["type"] = "user";
                line["message"] = { { "role", "user" }, { "content", prose(40) } };
                break;
            case 1:
                line["type"] = "assistant";
                line["message"] = { { "role", "assistant" },
                    { "content",
                        nlohmann::json::array({ { { "type", "text" }, { "text", prose(120) } },
                            { { "type", "tool_use" }, { "name", "bash" },
                                { "input",
                                    nlohmann::json({ { "command", "grep -rn \"x\" src\n" + prose(10) } })
                                        .dump() } } }) } };
                break;
            case 2:
                line["type"] = "user";
                line["toolUseResult"] = { { "stdout", prose(300) }, { "exit", 0 } };
                break;
            case 3:
                line["type"] = "summary";
                line["summary"] = prose(8);
                break;
            default:
                line["type"] = "user";
                if (n % 40 == 4)
                    line["message"] = { { "content",
                        nlohmann::json::array({ { { "type", "image" },
                            { "source",
                                { { "type", "base64" }, { "media_type", "image/png" }, { "data", image } } } } }) } };
                else if (n % 40 == 9)
                    line["message"]
                        = { { "content", "export API_TOKEN=" + std::string("ab12CD34") + "ef56GH78\n" + prose(20) } };
                else
                    line["message"] = { { "content", prose(60) } };
            }
            out += line.dump();
            out += '\n';
            ++n;
        }
        return out;
    }();
    return text;
}

void run_redact(benchmark::State& state, const std::string& input)
{
    for (auto _ : state) {
        std::string out = redact_text(input);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void run_chunk(benchmark::State& state, const std::string& input)
{
    for (auto _ : state) {
        ExtractedChunk out = extract_images_and_redact(input);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

// Lines of the same shapes in which many strings change: environment dumps and configuration
// files in tool output, keys and tokens in commands held as JSON text, generated identifiers and
// Base64 blobs in prose, member names that carry a credential, a private key as an array of lines.
const std::string& changing_corpus()
{
    static const std::string text = [] {
        std::mt19937 rng(7);
        auto pick = [&](const char* alphabet, size_t count) {
            std::string out;
            size_t n = std::char_traits<char>::length(alphabet);
            for (size_t i = 0; i < count; ++i)
                out += alphabet[rng() % n];
            return out;
        };
        const char* mixed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        auto token = [&] { return std::string("gh") + "p_" + pick(mixed, 36); };
        auto key_id = [&] { return std::string("AK") + "IA" + pick("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 16); };
        auto prose = [&](size_t words) {
            static const char* vocabulary[] = { "the", "build", "fails", "in", "src/app.ts", "because", "const",
                "value", "é", "return", "null", "{", "}", "\n", "check", "über", "42" };
            std::string out;
            for (size_t i = 0; i < words; ++i) {
                out += vocabulary[rng() % std::size(vocabulary)];
                out += rng() % 8 == 0 ? "\n" : " ";
            }
            return out;
        };
        std::string out;
        size_t n = 0;
        while (out.size() < 24 * 1024 * 1024) {
            nlohmann::json line = transcript_line(n);
            switch (n % 4) {
            case 0: {
                std::string env;
                for (int i = 0; i < 12; ++i)
                    env += "SERVICE_" + std::to_string(i) + "_TOKEN=" + pick(mixed, 24) + "\n";
                line["type"] = "user";
                line["toolUseResult"]
                    = { { "stdout", env + prose(40) }, { "stderr", "export AWS_KEY=" + key_id() }, { "exit", 0 } };
                break;
            }
            case 1: {
                nlohmann::json input
                    = { { "command", "curl -H 'Authorization: Bearer " + pick(mixed, 32) + "' https://api.example/v1" },
                          { "env", { { "GITHUB_TOKEN", token() }, { "PATH", "/usr/bin" } } } };
                line["type"] = "assistant";
                line["message"] = { { "role", "assistant" },
                    { "content",
                        nlohmann::json::array({ { { "type", "text" }, { "text", prose(60) + " " + pick(mixed, 48) } },
                            { { "type", "tool_use" }, { "name", "bash" }, { "input", input.dump() } } }) } };
                break;
            }
            case 2: {
                nlohmann::json config = nlohmann::json::object();
                for (int i = 0; i < 8; ++i)
                    config["password=" + pick(mixed, 10) + std::to_string(i)] = pick(mixed, 44);
                line["type"] = "user";
                line["message"] = { { "content", config.dump() }, { "note", prose(30) } };
                break;
            }
            default: {
                nlohmann::json key = nlohmann::json::array({ "-----BEGIN RSA PRIVATE"
                                                             " KEY-----" });
                for (int i = 0; i < 10; ++i)
                    key.push_back(pick(mixed, 64));
                key.push_back("-----END RSA PRIVATE"
                              " KEY-----");
                line["type"] = "user";
                line["toolUseResult"]
                    = { { "file", { { "path", "deploy/id_rsa" }, { "lines", key } } }, { "summary", prose(20) } };
            }
            }
            out += line.dump();
            out += '\n';
            ++n;
        }
        return out;
    }();
    return text;
}

void BM_RedactTextTranscript(benchmark::State& state)
{
    run_redact(state, corpus());
}
void BM_ExtractInlineImagesTranscript(benchmark::State& state)
{
    for (auto _ : state) {
        ExtractedChunk out = extract_inline_images(corpus());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus().size()));
}
void BM_ExtractImagesAndRedactTranscript(benchmark::State& state)
{
    run_chunk(state, corpus());
}
void BM_ExtractImagesAndRedactChangingLines(benchmark::State& state)
{
    run_chunk(state, changing_corpus());
}

// JSON lines whose string holds JSON text whose string holds JSON text, and so on, with an
// assignment at the bottom: every level must be looked into, and none more than a few times.
// Each level doubles the escapes before the inner quotation marks, so 20 levels make lines of
// several megabytes.
std::string nested_json_lines(size_t size, int levels)
{
    std::string line
        = nlohmann::json({ { "k", "token=" + std::string("abcd") + "efgh " + std::string(20000, 'a') } }).dump();
    for (int level = 1; level < levels; ++level)
        line = nlohmann::json({ { "k", line } }).dump();
    return repeat_to(line + "\n", size);
}

// Objects nested 64 deep, each level also holding JSON text in a string with an assignment.
std::string deep_objects_with_json_text(size_t size)
{
    std::string inner = "{\"k\":\"token=abcdefgh\"}";
    std::string line = inner;
    for (int level = 1; level < 64; ++level)
        line = "{\"args\":" + nlohmann::json(inner).dump() + ",\"next\":" + line + "}";
    return repeat_to(line + "\n", size);
}

const std::string& adversarial(int which)
{
    static const std::string inputs[] = {
        repeat_to("-----BEGIN PRIVATE"
                  " KEY-----\n",
            kEightMiB),
        repeat_to("token", kEightMiB),
        repeat_to("a-", kEightMiB),
        std::string(kEightMiB, '-'),
        repeat_to("Bearer ", kEightMiB),
        repeat_to("token=", kEightMiB),
        repeat_to("sk-", kEightMiB),
        repeat_to("eyJ-", kEightMiB),
        repeat_to("eyJaaaaaaaaaa.", kEightMiB),
        repeat_to("bearer ", kEightMiB / 2) + std::string(kEightMiB / 2, ' '),
        nested_json_lines(kEightMiB, 13),
        nested_json_lines(kEightMiB, 20),
        deep_objects_with_json_text(kEightMiB),
    };
    return inputs[which];
}

void BM_RedactAdversarial(benchmark::State& state)
{
    run_redact(state, adversarial(static_cast<int>(state.range(0))));
}
void BM_ChunkAdversarial(benchmark::State& state)
{
    run_chunk(state, adversarial(static_cast<int>(state.range(0))));
}

} // namespace

BENCHMARK(BM_RedactTextTranscript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractInlineImagesTranscript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractImagesAndRedactTranscript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractImagesAndRedactChangingLines)->Unit(benchmark::kMillisecond);
// 0: BEGIN lines without END, 1: one identifier, 2: a-a-a-, 3: hyphens, 4: Bearer, 5: token=, 6: sk-,
// 7: eyJ-, 8: eyJ with one dot each, 9: bearer words then blanks, 10: JSON text nested 13 levels,
// 11: JSON text nested 20 levels, 12: objects nested 64 levels with JSON text at each
BENCHMARK(BM_RedactAdversarial)->DenseRange(0, 12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChunkAdversarial)->DenseRange(0, 12)->Unit(benchmark::kMillisecond);
