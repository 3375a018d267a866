// The CPU side of uploading one transcript: chunk boundaries, reading the chunks with the digest
// through each one's end, writing a chunk body, and reading the strict answers. Run by hand:
// build/<dir>/bench/orr_bench --benchmark_filter=Upload
#include "core/encoding.h"
#include "orrivale-sync/pass/chunking.h"
#include "orrivale-sync/service/wire.h"

#include <benchmark/benchmark.h>

namespace {

std::string transcript(size_t bytes)
{
    std::string text;
    text.reserve(bytes + 200);
    for (size_t i = 0; text.size() < bytes; ++i)
        text += "{\"type\":\"assistant\",\"n\":" + std::to_string(i) + ",\"text\":\""
            + std::string(40 + i % 80, 'a' + i % 26) + "\"}\n";
    return text;
}

const std::string& big_transcript()
{
    static const std::string text = transcript(64u << 20);
    return text;
}

void UploadChunkEnds(benchmark::State& state)
{
    const std::string& text = big_transcript();
    for (auto _ : state)
        benchmark::DoNotOptimize(orrivale_sync::chunk_ends(text, 0, orrivale_sync::chunk_window_bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(UploadChunkEnds);

// Every chunk of the text with the digest through its end, one SHA-256 pass over the text.
void UploadChunkReader(benchmark::State& state)
{
    const std::string& text = big_transcript();
    for (auto _ : state) {
        auto chunks = orrivale_sync::ChunkReader::open(orrivale_sync::TraceText(text), 0).release_value();
        do
            benchmark::DoNotOptimize(chunks.next().release_value());
        while (!chunks.at_end());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(UploadChunkReader)->Unit(benchmark::kMillisecond);

void UploadChunkBody(benchmark::State& state)
{
    const std::string chunk = transcript(orrivale_sync::chunk_window_bytes - 1000);
    orrivale_sync::DeviceIdentity device { "11111111-2222-4333-8444-555555555555", "box", "macos" };
    orrivale_sync::TraceUpload upload;
    upload.harness = "claude_code";
    upload.session_id = "s";
    upload.sync_mode = "replace";
    upload.redacted_content = chunk;
    for (auto _ : state)
        benchmark::DoNotOptimize(orrivale_sync::trace_upload_body(device, upload));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk.size()));
}
BENCHMARK(UploadChunkBody)->Unit(benchmark::kMillisecond);

void UploadSourceListAnswer(benchmark::State& state)
{
    std::string body = R"({"device_id":"d","coding_projects":[)";
    for (int i = 0; i < 500; ++i)
        body += std::string(i ? "," : "") + R"({"directory":"/w/p)" + std::to_string(i)
            + R"(","project_directory":"/w/p)" + std::to_string(i) + R"(","sync_after":1.5})";
    body += R"(],"folders":[{"id":"f","directory":"/n","files":[)";
    for (int i = 0; i < 2000; ++i)
        body += std::string(i ? "," : "") + R"({"relpath":"n)" + std::to_string(i)
            + R"(.md","source_mtime":1700000000.25,"source_size":100})";
    body += "]}]}";
    for (auto _ : state)
        benchmark::DoNotOptimize(orrivale_sync::decode_desktop_sources(body));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(UploadSourceListAnswer);

} // namespace
