// One whole collector pass (source list, discovery, read, redact, chunk, upload) against the
// model service, over a generated home folder holding one transcript, for each size asked for
// (MiB; default 1, 100 and 1024). Each pass runs in a fresh process, so the wall time, CPU time
// and peak resident memory it reports are that pass's alone: once with the model service in the
// same process (its work and memory counted too), once with the service in a process of its own
// (the collector's figures alone; wall time still includes waiting for the service).
//
//   build/<dir>/bench/orr_sync_pass_bench [--dir FOLDER] [MiB...]
//
// The fixtures are written once into FOLDER (default: sync-pass-fixture next to the executable;
// never under /tmp) and reused while their size matches.
#include "fake_collector_service.h"
#include "orrivale-sync/pass/collector.h"
#include "orrivale-sync/service/errors.h"
#include "trace_model.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kProject = "/home/dev/code/app";

// Lines shaped like a coding agent's transcript: prose, code with escaped line breaks, tool calls
// whose arguments are JSON text, tool results, now and then a secret or a small image.
std::vector<std::string> line_kinds()
{
    std::string prose;
    for (int i = 0; prose.size() < 1500; ++i)
        prose += "The build fails in step " + std::to_string(i) + " because the include path is wrong. ";
    std::string code;
    for (int i = 0; i < 40; ++i)
        code += "    int value" + std::to_string(i) + " = compute(" + std::to_string(i) + ");\n";
    const std::string token = std::string("ghp_") + "0123456789abcdefABCDEF0123456789abcd";
    std::vector<std::string> kinds;
    for (int n = 0; n < 8; ++n) {
        nlohmann::json line;
        line["uuid"] = "0f0e0d0c-0000-4000-8000-" + std::to_string(100000000000 + n);
        line["timestamp"] = "2026-12-26T10:00:00.000Z";
        line["cwd"] = kProject;
        line["sessionId"] = "bench-session";
        switch (n % 4) {
        case 0:
            line["type"] = "user";
            line["message"] = { { "role", "user" }, { "content", prose.substr(0, 400 + 150 * n) } };
            break;
        case 1: {
            nlohmann::json input
                = { { "command", "make -C build && ./run --token " + (n == 5 ? token : std::string("none")) },
                      { "description", "build and run" } };
            line["type"] = "assistant";
            line["message"] = { { "role", "assistant" },
                { "content",
                    nlohmann::json::array({ { { "type", "text" }, { "text", prose.substr(0, 600) } },
                        { { "type", "tool_use" }, { "name", "bash" }, { "input", input.dump() } } }) } };
            break;
        }
        case 2:
            line["type"] = "user";
            line["toolUseResult"] = { { "stdout", code },
                { "stderr", n == 6 ? "export API_TOKEN=abcdefgh12345678" : "" }, { "exit", 0 } };
            break;
        default:
            line["type"] = "assistant";
            line["message"]
                = { { "role", "assistant" }, { "content", "```cpp\n" + code + "```\n" + prose.substr(0, 300) } };
            if (n == 7) {
                line["message"]["image"] = { { "type", "image" },
                    { "source",
                        { { "type", "base64" }, { "media_type", "image/png" },
                            { "data",
                                "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU"
                                "5ErkJggg==" } } } };
            }
        }
        kinds.push_back(line.dump() + "\n");
    }
    return kinds;
}

fs::path transcript_path(const fs::path& home)
{
    return home / ".claude" / "projects" / "-home-dev-code-app" / "bench-session.jsonl";
}

void make_fixture(const fs::path& home, uint64_t bytes)
{
    fs::path path = transcript_path(home);
    std::error_code ignored;
    if (fs::file_size(path, ignored) == bytes)
        return;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::vector<std::string> kinds = line_kinds();
    uint64_t written = 0;
    for (size_t n = 0; written < bytes; ++n) {
        const std::string& line = kinds[n % kinds.size()];
        if (written + line.size() > bytes) {
            // Pad the last line so the file has exactly the size asked for.
            std::string last = "{\"type\":\"summary\",\"pad\":\"" + std::string(bytes - written, 'x');
            last.resize(static_cast<size_t>(bytes - written) - 3);
            last += "\"}\n";
            out << last;
            break;
        }
        out << line;
        written += line.size();
    }
}

struct ServiceSummary {
    uint64_t held_transcripts = 0;
    uint64_t content_bytes = 0;
    uint64_t faults = 0;
};

// The model service, answering like the real one without keeping what it is sent.
struct ModelService {
    orr::sync_test::FakeCollectorService service { 1 };
    orr::sync_test::TraceModel model;

    ModelService()
    {
        service.set_record_bodies(false);
        model.set_keep_content(false);
        model.attach(service);
        service.set_sources_body(orr::sync_test::sources_body(
            "device-1", "[{\"directory\":\"" + kProject + "\",\"project_directory\":\"" + kProject + "\"}]"));
    }

    ServiceSummary summary() const
    {
        auto held = model.all_held();
        return { held.size(), held.empty() ? 0 : held[0].held.content_bytes, model.faults().size() };
    }
};

double seconds(const struct timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// The child: one pass over `home`, the collector's data folder made empty first. The service
// runs in this process, or (`apart`) in a process of its own, so that the figures are the
// collector's alone. Prints this process's CPU seconds and peak resident KiB.
int run_pass(const fs::path& home, const fs::path& data, bool apart)
{
    fs::remove_all(data);
    // Old enough to be past the quiet period.
    struct timespec times[2] = { { ::time(nullptr) - 120, 0 }, { ::time(nullptr) - 120, 0 } };
    ::utimensat(AT_FDCWD, transcript_path(home).c_str(), times, 0);

    std::unique_ptr<ModelService> in_process;
    int to_service[2] = { -1, -1 };
    int from_service[2] = { -1, -1 };
    pid_t service_process = -1;
    std::string base_url;
    if (apart) {
        if (::pipe(to_service) != 0 || ::pipe(from_service) != 0)
            return 1;
        service_process = ::fork();
        if (service_process == 0) {
            ModelService apart_service;
            int port = apart_service.service.port();
            (void)!::write(from_service[1], &port, sizeof port);
            char done;
            (void)!::read(to_service[0], &done, 1);
            ServiceSummary summary = apart_service.summary();
            (void)!::write(from_service[1], &summary, sizeof summary);
            ::_exit(0);
        }
        int port = 0;
        if (::read(from_service[0], &port, sizeof port) != sizeof port)
            return 1;
        base_url = "http://127.0.0.1:" + std::to_string(port);
    } else {
        in_process = std::make_unique<ModelService>();
        base_url = in_process->service.base_url();
    }

    orrivale_sync::CollectorEnvironment env = orrivale_sync::CollectorEnvironment::system();
    env.log = [](std::string_view line) { std::fprintf(stderr, "%.*s", static_cast<int>(line.size()), line.data()); };
    env.xdg_data_home = (data / "xdg").string();
    orrivale_sync::Collector collector(home, data / "collector", "bench", env);
    auto report = collector.sync_once(base_url, "tok");

    struct rusage usage { };
    ::getrusage(RUSAGE_SELF, &usage);
    ServiceSummary summary;
    if (apart) {
        (void)!::write(to_service[1], "x", 1);
        if (::read(from_service[0], &summary, sizeof summary) != sizeof summary)
            return 1;
        ::waitpid(service_process, nullptr, 0);
    } else {
        summary = in_process->summary();
    }
    if (report.is_error()) {
        std::fprintf(stderr, "pass failed: %s\n", orrivale_sync::render_error_chain(report.error()).c_str());
        return 1;
    }
    if (report.value().stored != 1 || summary.held_transcripts != 1 || summary.faults != 0
        || summary.content_bytes == 0) {
        std::fprintf(stderr, "pass stored %llu transcripts, the model holds %llu with %llu faults\n",
            static_cast<unsigned long long>(report.value().stored),
            static_cast<unsigned long long>(summary.held_transcripts), static_cast<unsigned long long>(summary.faults));
        return 1;
    }
    std::printf("%.3f %ld\n", seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return run_pass(argv[2], argv[3], std::strcmp(argv[4], "apart") == 0);

    fs::path dir = fs::read_symlink("/proc/self/exe").parent_path() / "sync-pass-fixture";
    std::vector<uint64_t> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
            dir = argv[++i];
        else
            sizes.push_back(std::stoull(argv[i]));
    }
    if (sizes.empty())
        sizes = { 1, 100, 1024 };
    dir = fs::absolute(dir);
    if (dir.string().rfind("/tmp/", 0) == 0) {
        std::fprintf(stderr, "the fixtures must not live under /tmp (the collector skips it)\n");
        return 2;
    }

    std::printf("%-10s %-11s %8s %8s %10s %10s %14s\n", "transcript", "service", "wall s", "cpu s", "MB/s wall",
        "MB/s cpu", "peak RSS MiB");
    for (uint64_t mib : sizes) {
        const uint64_t bytes = mib << 20;
        fs::path home = dir / ("home-" + std::to_string(mib));
        make_fixture(home, bytes);
        for (const char* mode : { "in-process", "apart" }) {
            std::fflush(stdout);
            int out[2];
            if (::pipe(out) != 0)
                return 1;
            auto started = std::chrono::steady_clock::now();
            pid_t child = ::fork();
            if (child == 0) {
                ::dup2(out[1], STDOUT_FILENO);
                ::close(out[0]);
                fs::path self = fs::read_symlink("/proc/self/exe");
                std::string data = (dir / ("data-" + std::to_string(mib))).string();
                ::execl(self.c_str(), self.c_str(), "--child", home.c_str(), data.c_str(), mode,
                    static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(out[1]);
            std::string answer;
            char buffer[256];
            for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
                answer.append(buffer, static_cast<size_t>(n));
            ::close(out[0]);
            int status = 0;
            ::waitpid(child, &status, 0);
            double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            double cpu = 0;
            long peak_kib = 0;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0
                || std::sscanf(answer.c_str(), "%lf %ld", &cpu, &peak_kib) != 2) {
                std::fprintf(stderr, "the pass over %llu MiB failed\n", static_cast<unsigned long long>(mib));
                return 1;
            }
            double megabytes = static_cast<double>(bytes) / 1e6;
            std::printf("%6llu MiB %-11s %8.2f %8.2f %10.1f %10.1f %14.1f\n", static_cast<unsigned long long>(mib),
                mode, wall, cpu, megabytes / wall, megabytes / cpu, static_cast<double>(peak_kib) / 1024.0);
        }
    }
    return 0;
}
