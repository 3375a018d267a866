// Throughput of the toolkit's text and byte helpers on transcript-sized inputs.
#include "core/encoding.h"
#include "core/json.h"
#include "core/unicode.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Repeats a 49-byte piece holding characters of one, two, three and four bytes, then cuts to the
// exact size. The cut counts bytes, so some sizes would split a character; 200 (4 pieces and
// "plai") and 1 << 20 (21,399 pieces and 25 bytes) both end on a whole one.
std::string mixed_text(std::size_t bytes)
{
    const std::string piece = "plain ascii words, caf\xC3\xA9, \xE2\x82\xAC 12, \xF0\x9F\x98\x80 and more; ";
    std::string text;
    while (text.size() < bytes)
        text += piece;
    text.resize(bytes);
    return text;
}

std::string json_lines(std::size_t bytes)
{
    std::string text;
    int i = 0;
    while (text.size() < bytes) {
        text += R"({"type":"message","id":)" + std::to_string(i++)
            + R"(,"content":[{"kind":"text","text":"hello world, \u00e9 \n more"}],"ok":true,"n":1.5})";
    }
    return text;
}

void BM_DecodeLossy(benchmark::State& state)
{
    std::string text = mixed_text(static_cast<std::size_t>(state.range(0)));
    text[text.size() / 2] = '\xC3'; // one ill-formed byte on the way
    for (auto _ : state)
        benchmark::DoNotOptimize(orr::decode_lossy(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecodeLossy)->Arg(1 << 20);

void BM_CountScalars(benchmark::State& state)
{
    std::string text = mixed_text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(orr::count_scalars(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CountScalars)->Arg(1 << 20);

void BM_Sha256(benchmark::State& state)
{
    std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(orr::sha256(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256)->Arg(1 << 20)->Arg(8 << 20);

void BM_Base64DecodeStrict(benchmark::State& state)
{
    std::string encoded = orr::base64_encode(mixed_text(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(orr::base64_decode_strict(encoded));
    // Counts the Base64 text read, about 4/3 of the bytes it decodes to.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(BM_Base64DecodeStrict)->Arg(1 << 20);

void BM_ParseJsonWithChecks(benchmark::State& state)
{
    std::string text = "[" + json_lines(static_cast<std::size_t>(state.range(0))) + "]";
    // Puts the missing commas between the objects to make one valid array. Each replacement turns
    // two bytes into three, and stepping by 2 lands on the opening brace of the next object. The
    // pair "}{" does not occur inside an object.
    for (std::size_t at = 1; (at = text.find("}{", at)) != std::string::npos; at += 2)
        text.replace(at, 2, "},{");
    for (auto _ : state)
        benchmark::DoNotOptimize(orr::parse_json(text, { .reject_duplicate_keys = true }));
    // The text is longer than the argument after the brackets, commas and last whole object, so
    // its real size is counted.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseJsonWithChecks)->Arg(1 << 20);

void BM_DumpJson(benchmark::State& state)
{
    orr::json value = orr::json::array();
    // 2,000 records with 200 bytes of text each, about 400,000 bytes before keys and punctuation.
    for (int i = 0; i < 2000; ++i)
        value.push_back({ { "id", i }, { "text", mixed_text(200) }, { "ok", true } });
    for (auto _ : state)
        benchmark::DoNotOptimize(orr::dump_json(value));
}
BENCHMARK(BM_DumpJson);

} // namespace
