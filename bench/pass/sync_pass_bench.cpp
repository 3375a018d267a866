// One whole collector pass (source list, discovery, read, redact, chunk, upload) against the
// model service, over a generated home folder holding one transcript, for each size asked for
// (MiB; default 1, 100 and 1024), of each corpus: a realistic session generated from a fixed
// seed (every line different) and eight repeated line shapes. Each pass runs in a fresh process,
// so the wall time, CPU time and peak resident memory it reports are that pass's alone: once with
// the model service in the same process (its work and memory counted too), once with the service
// in a process of its own (the collector's figures alone; wall time still includes waiting for
// the service).
//
//   build/<dir>/bench/orr_sync_pass_bench [--dir FOLDER] [--corpus realistic|repeated] [MiB...]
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
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Named as the working folder in the transcript lines and as the project in the service's source
// list. transcript_path spells the same folder with dashes, so a change here needs one there too.
const std::string kProject = "/home/dev/code/app";

// Lines shaped like a coding agent's transcript: prose, code with escaped line breaks, tool calls
// whose arguments are JSON text, tool results, now and then a secret or a small image.
std::vector<std::string> line_kinds()
{
    std::string prose;
    // At least 1,500 bytes, more than the longest piece cut from it below (1,000 bytes). The text
    // is plain ASCII, so substr can cut anywhere without splitting a character.
    for (int i = 0; prose.size() < 1500; ++i)
        prose += "The build fails in step " + std::to_string(i) + " because the include path is wrong. ";
    std::string code;
    for (int i = 0; i < 40; ++i)
        code += "    int value" + std::to_string(i) + " = compute(" + std::to_string(i) + ");\n";
    const std::string token = std::string("ghp_") + "0123456789abcdefABCDEF0123456789abcd";
    std::vector<std::string> kinds;
    // n % 4 picks the shape and n itself varies it: prompts are 400 bytes for n = 0 and 1,000 for
    // n = 4, the token appears for n = 5, the key in stderr for n = 6 and the image for n = 7.
    for (int n = 0; n < 8; ++n) {
        nlohmann::json line;
        // Starting from a twelve-digit number keeps the last group of the id at twelve characters.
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
            // The arguments go in as input.dump(), a string holding JSON text, so their quotes are
            // escaped again when the whole line is written.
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
        // dump() without an indent escapes the line breaks inside strings, so an entry is exactly
        // one line of the file.
        kinds.push_back(line.dump() + "\n");
    }
    return kinds;
}

// A realistic transcript, generated from a fixed seed: every line different, in the shapes and
// proportions of a working session: prompts, answers with code, tool calls whose input is an
// object or JSON text in a string, long tool outputs (build logs, numbered file listings, diffs),
// Unicode prose, escapes of every kind, and now and then a secret or an inline image.
class RealisticLines {
public:
    explicit RealisticLines(uint64_t seed)
        : m_random(seed)
    {
    }

    // Builds one line from a shape drawn out of 100: 12 prompts, 18 answers with code, 22 tool
    // calls, 10 function calls, 8 function outputs, 27 tool results, 2 summaries and 1 image. All
    // draws come from the one generator, so adding or removing a draw changes the text of
    // everything after it.
    std::string next()
    {
        nlohmann::json line;
        // Links each line to the one before it. The first line has an empty parent.
        line["parentUuid"] = m_last_uuid;
        m_last_uuid = uuid();
        line["uuid"] = m_last_uuid;
        line["timestamp"] = timestamp();
        line["cwd"] = kProject;
        line["sessionId"] = "bench-session";
        line["version"] = "1.0.42";
        line["isSidechain"] = false;
        const uint64_t kind = pick(100);
        if (kind < 12) {
            line["type"] = "user";
            line["message"] = { { "role", "user" }, { "content", prose(40 + pick(700)) } };
        } else if (kind < 30) {
            line["type"] = "assistant";
            nlohmann::json content = nlohmann::json::array();
            content.push_back({ { "type", "text" },
                { "text",
                    prose(100 + pick(600)) + "\n\n```cpp\n" + code(3 + pick(40)) + "```\n" + prose(pick(300)) } });
            line["message"] = { { "id", "msg_" + hex(24) }, { "role", "assistant" }, { "model", "agent-large" },
                { "content", content },
                { "usage", { { "input_tokens", pick(90000) }, { "output_tokens", pick(4000) } } } };
        } else if (kind < 52) {
            line["type"] = "assistant";
            nlohmann::json call = { { "type", "tool_use" }, { "id", "toolu_" + hex(20) } };
            switch (pick(4)) {
            case 0:
                call["name"] = "Bash";
                call["input"] = { { "command", command() }, { "description", prose(20 + pick(60)) } };
                break;
            case 1:
                call["name"] = "Read";
                call["input"] = { { "file_path", path() }, { "offset", pick(400) }, { "limit", 200 } };
                break;
            case 2:
                call["name"] = "Edit";
                call["input"] = { { "file_path", path() }, { "old_string", code(1 + pick(12)) },
                    { "new_string", code(1 + pick(16)) } };
                break;
            default:
                call["name"] = "Grep";
                call["input"]
                    = { { "pattern", "fn\\s+" + word() + "\\(" }, { "path", kProject + "/src" }, { "-n", true } };
            }
            line["message"] = { { "role", "assistant" },
                { "content", nlohmann::json::array({ { { "type", "text" }, { "text", prose(pick(200)) } }, call }) } };
        } else if (kind < 62) {
            // A function call whose arguments are JSON text in a string, and its output the same.
            nlohmann::json arguments = { { "cmd", nlohmann::json::array({ "bash", "-lc", command() }) },
                { "workdir", kProject }, { "timeout_ms", 120000 } };
            // Here the arguments are JSON inside a string; the tool calls in the branch above
            // carry theirs as an object.
            line["type"] = "response_item";
            line["payload"] = { { "type", "function_call" }, { "name", "shell" }, { "call_id", "call_" + hex(24) },
                { "arguments", arguments.dump() } };
        } else if (kind < 70) {
            // Like the arguments above, the output is stored as JSON text in a string, so line
            // breaks in the log are escaped twice in the file. One call in three reports exit code
            // 1.
            nlohmann::json output = { { "output", log_output(10 + pick(150)) },
                { "metadata",
                    { { "exit_code", pick(3) == 0 ? 1 : 0 }, { "duration_seconds", 0.1 * double(pick(300)) } } } };
            line["type"] = "response_item";
            line["payload"]
                = { { "type", "function_call_output" }, { "call_id", "call_" + hex(24) }, { "output", output.dump() } };
        } else if (kind < 97) {
            // The longest texts come from here: log_output is asked for up to 419 lines,
            // numbered_file for up to 319 and diff for up to 129.
            std::string output;
            switch (pick(3)) {
            case 0:
                output = log_output(20 + pick(400));
                break;
            case 1:
                output = numbered_file(20 + pick(300));
                break;
            default:
                output = diff(10 + pick(120));
            }
            line["type"] = "user";
            line["message"] = { { "role", "user" },
                { "content",
                    nlohmann::json::array({ { { "type", "tool_result" }, { "tool_use_id", "toolu_" + hex(20) },
                        { "content", output }, { "is_error", false } } }) } };
            // Repeats roughly the first third of the output, cut after a line break so that no
            // character is split. With 900 bytes and the last break before offset 300 at 280, it
            // keeps 281 bytes. If there is no break that early, npos + 1 wraps to 0 and stdout is
            // empty.
            line["toolUseResult"] = { { "stdout", output.substr(0, output.rfind('\n', output.size() / 3) + 1) },
                { "stderr", "" }, { "interrupted", false } };
        } else if (kind < 99) {
            line["type"] = "summary";
            line["summary"] = prose(30 + pick(90));
        } else {
            line["type"] = "user";
            line["message"] = { { "role", "user" },
                { "content",
                    nlohmann::json::array({ { { "type", "text" }, { "text", prose(60) } },
                        { { "type", "image" },
                            { "source",
                                { { "type", "base64" }, { "media_type", "image/png" },
                                    { "data", png_base64() } } } } }) } };
        }
        return line.dump() + "\n";
    }

private:
    // Gives 0 to n - 1; n must not be 0. The standard fixes the numbers mt19937_64 produces but
    // not those of its distributions, so a plain remainder gives the same draws with any standard
    // library.
    uint64_t pick(uint64_t n) { return m_random() % n; }

    std::string hex(size_t n)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out(n, '0');
        for (char& c : out)
            c = digits[pick(16)];
        return out;
    }
    // The fixed 4 and 8 mark a random (version 4) UUID in the usual 8-4-4-4-12 layout.
    std::string uuid() { return hex(8) + "-" + hex(4) + "-4" + hex(3) + "-8" + hex(3) + "-" + hex(12); }
    std::string timestamp()
    {
        // The clock moves 1 to 40 seconds a line. After 28 days the day returns to 1, which keeps
        // the date valid in a long transcript. For example, 90,061 seconds gives day 02 and
        // 01:01:01.
        m_seconds += 1 + pick(40);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "2026-12-%02llu T%02llu:%02llu:%02llu.%03lluZ",
            static_cast<unsigned long long>(1 + m_seconds / 86400 % 28),
            static_cast<unsigned long long>(m_seconds / 3600 % 24),
            static_cast<unsigned long long>(m_seconds / 60 % 60), static_cast<unsigned long long>(m_seconds % 60),
            static_cast<unsigned long long>(pick(1000)));
        std::string out = buffer;
        // The format has a space before the T, at index 10 just after the ten characters of the
        // date; this takes it out.
        out.erase(10, 1);
        return out;
    }
    std::string word()
    {
        // ASCII words stand beside words, signs and emoji of two to four bytes a character.
        // Entries are joined whole, so the text stays valid UTF-8, which dump() requires by
        // default.
        static const char* const words[] = { "the", "build", "fails", "because", "include", "path", "config", "value",
            "parser", "handler", "request", "response", "cache", "thread", "lock", "buffer", "index", "query", "schema",
            "token", "façade", "naïve", "Straße", "données", "größer", "résumé", "日本語", "テスト", "配置", "ошибка",
            "файл", "λ", "→", "✓", "🙂", "🚀", "“quoted”", "it's", "don't", "—", "x86_64", "std::vector", "nullptr",
            "async", "await", "0x7fff", "42", "3.14", "TODO", "FIXME", "#include" };
        return words[pick(std::size(words))];
    }
    // The size is a minimum in bytes, not characters, and the last word and separator may pass it.
    // Zero gives an empty string, which callers such as prose(pick(300)) can ask for.
    std::string prose(uint64_t bytes)
    {
        std::string out;
        while (out.size() < bytes) {
            out += word();
            // Of 20 draws, one each gives a full stop, a comma, a line break and a word in
            // backticks; the other 16 give a plain space.
            uint64_t p = pick(20);
            out += p == 0 ? ". " : p == 1 ? ", " : p == 2 ? "\n" : p == 3 ? " `" + word() + "` " : " ";
        }
        return out;
    }
    // Built from ASCII words, so paths have no spaces, quotes or multi-byte characters.
    std::string path() { return kProject + "/src/" + word_ascii() + "/" + word_ascii() + (pick(2) ? ".cpp" : ".ts"); }
    std::string word_ascii()
    {
        static const char* const words[]
            = { "core", "net", "ui", "store", "parser", "render", "sync", "auth", "db", "util" };
        return words[pick(std::size(words))];
    }
    std::string command()
    {
        static const char* const commands[] = { "cmake --build build -j 8", "npm test -- --run", "git status --short",
            "rg -n \"TODO\" src", "ls -la src/", "cat package.json | jq '.scripts'", "python3 -m pytest -x -q",
            "grep -rn 'fn main' --include=*.rs .", "make -C build && ./build/app --verbose" };
        std::string out = commands[pick(std::size(commands))];
        // About one command in 150 carries a token, with new digits each time.
        if (pick(150) == 0)
            out += " --token " + std::string("ghp_") + hex(36);
        return out;
    }
    // Writes the given number of entries, but a comment taken from prose() can hold line breaks of
    // its own, so the text may have more lines than asked for. Zero gives an empty string.
    std::string code(uint64_t lines)
    {
        std::string out;
        for (uint64_t i = 0; i < lines; ++i) {
            out += std::string(4 * pick(4), ' ');
            switch (pick(6)) {
            case 0:
                out += "if (" + word_ascii() + "_count > " + std::to_string(pick(100)) + ") {";
                break;
            case 1:
                // The doubled backslash puts a backslash and an n into the text, not a line break,
                // so dump() has to escape the backslash.
                out += "auto " + word_ascii() + " = std::string(\"" + word() + "\\n\");";
                break;
            case 2:
                out += "// " + prose(20 + pick(60));
                break;
            case 3:
                out += "return fetch(`/api/" + word_ascii() + "/${id}`, { method: 'POST' });";
                break;
            case 4:
                // Four backslashes here are two in the text, followed later by a real tab: two
                // more kinds of escape for the reader to undo.
                out += "const re = /^[a-z]+\\\\d{2,}$/;\t// \"" + word() + "\"";
                break;
            default:
                out += "}";
            }
            out += "\n";
        }
        return out;
    }
    // Each round draws one of five line shapes, with prose as the last. The prose in two of them
    // can add line breaks, so the argument is a lower bound on the number of lines.
    std::string log_output(uint64_t lines)
    {
        std::string out;
        for (uint64_t i = 0; i < lines; ++i) {
            switch (pick(5)) {
            case 0:
                out += "[" + std::to_string(i + 1) + "/" + std::to_string(lines) + "] Building CXX object src/"
                    + word_ascii() + "/CMakeFiles/" + word_ascii() + ".dir/" + word_ascii() + ".cpp.o";
                break;
            case 1:
                out += path() + ":" + std::to_string(pick(900)) + ":" + std::to_string(pick(80))
                    + ": warning: unused variable '" + word_ascii() + "' [-Wunused-variable]";
                break;
            case 2:
                out += "  ✓ " + prose(20 + pick(50)) + " (" + std::to_string(pick(900)) + " ms)";
                break;
            case 3:
                out += "\x1b[32mPASS\x1b[0m " + path();
                break;
            default:
                out += prose(30 + pick(90));
            }
            // About one log line in 400 ends with a password made of 16 new hex digits.
            if (pick(400) == 0)
                out += " password=" + hex(16);
            out += "\n";
        }
        return out;
    }
    // Numbers the lines that are really in the generated code, from a random start between 1 and
    // 300, as a file listing that begins part way through would.
    std::string numbered_file(uint64_t lines)
    {
        std::string body = code(lines);
        std::string out;
        uint64_t n = 1 + pick(300);
        size_t start = 0;
        // Walks from one line break to the next. code() ends its text with a break, so nothing is
        // left over when find() fails.
        for (size_t end; (end = body.find('\n', start)) != std::string::npos; start = end + 1, ++n) {
            std::string number = std::to_string(n);
            // Right-aligns the number in six columns: 42 gets four spaces. The limit of 5 keeps
            // the subtraction from going below one space when a number has more digits.
            out += std::string(6 - std::min<size_t>(5, number.size()), ' ') + number + "→"
                + body.substr(start, end - start) + "\n";
        }
        return out;
    }
    std::string diff(uint64_t lines)
    {
        // The text just has the shape of a diff: the line counts 7 and 9 are fixed, and the two
        // file names are drawn separately.
        std::string out = "diff --git a/src/" + word_ascii() + ".cpp b/src/" + word_ascii() + ".cpp\n@@ -"
            + std::to_string(pick(500)) + ",7 +" + std::to_string(pick(500)) + ",9 @@\n";
        std::string body = code(lines);
        size_t start = 0;
        // Indexing the three-character literal puts a space, a plus or a minus before the line.
        for (size_t end; (end = body.find('\n', start)) != std::string::npos; start = end + 1)
            out += std::string(1, " +-"[pick(3)]) + body.substr(start, end - start) + "\n";
        return out;
    }
    std::string png_base64()
    {
        return "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
    }

    std::mt19937_64 m_random;
    std::string m_last_uuid;
    uint64_t m_seconds = 0;
};

fs::path transcript_path(const fs::path& home)
{
    // The same path is written by make_fixture and has its times set by run_pass, so both go
    // through this function.
    return home / ".claude" / "projects" / "-home-dev-code-app" / "bench-session.jsonl";
}

// Writes the transcript unless a file of exactly this size is there. Size is the sole test, so
// after a change to the generators the old fixture folder must be deleted for the new text to be
// used.
void make_fixture(const fs::path& home, uint64_t bytes, bool realistic)
{
    fs::path path = transcript_path(home);
    std::error_code ignored;
    // This overload does not throw: for a missing file it returns the largest value, which does
    // not match, and the file is written.
    if (fs::file_size(path, ignored) == bytes)
        return;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::vector<std::string> kinds = line_kinds();
    // A new generator with the same seed for each file, so a smaller realistic transcript has the
    // same opening lines as a larger one up to its padded end.
    RealisticLines generated(42);
    std::string line;
    uint64_t written = 0;
    for (size_t n = 0; written < bytes; ++n) {
        line = realistic ? generated.next() : kinds[n % kinds.size()];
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

// Sent as raw bytes through a pipe when the service has its own process, so it must stay a plain
// struct of numbers without pointers or strings.
struct ServiceSummary {
    uint64_t held_transcripts = 0;
    uint64_t content_bytes = 0;
    uint64_t faults = 0;
};

// The model service, answering like the real one without keeping what it is sent.
struct ModelService {
    // Declared before the model, which the constructor attaches to it; members are built in this
    // order and destroyed in reverse.
    orr::sync_test::FakeCollectorService service { 1 };
    orr::sync_test::TraceModel model;

    ModelService()
    {
        // With bodies and content both dropped, the service's memory does not grow by the size of
        // the transcript, which matters when it shares the measured process.
        service.set_record_bodies(false);
        model.set_keep_content(false);
        model.attach(service);
        // The answer to the source list request: it names the project that the generated lines
        // give as their cwd.
        service.set_sources_body(orr::sync_test::sources_body(
            "device-1", "[{\"directory\":\"" + kProject + "\",\"project_directory\":\"" + kProject + "\"}]"));
    }

    ServiceSummary summary() const
    {
        auto held = model.all_held();
        // Takes the size from the first transcript, or 0 when none is held. run_pass accepts the
        // result just when exactly one is held.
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
    // Both modes of one corpus and size share this folder, so without the removal the second pass
    // would start with the state the first left behind.
    fs::remove_all(data);
    // Old enough to be past the quiet period.
    struct timespec times[2] = { { ::time(nullptr) - 120, 0 }, { ::time(nullptr) - 120, 0 } };
    ::utimensat(AT_FDCWD, transcript_path(home).c_str(), times, 0);

    std::unique_ptr<ModelService> in_process;
    // Two one-way pipes: to_service carries the single byte that ends the service, from_service
    // brings back first its port and then its summary.
    int to_service[2] = { -1, -1 };
    int from_service[2] = { -1, -1 };
    pid_t service_process = -1;
    std::string base_url;
    if (apart) {
        if (::pipe(to_service) != 0 || ::pipe(from_service) != 0)
            return 1;
        // Forked before this process creates a service or collector of its own, so the child does
        // not inherit half of a running one: fork copies just the calling thread.
        service_process = ::fork();
        if (service_process == 0) {
            ModelService apart_service;
            // Sent after the service is built, so the parent's read below waits until there is a
            // port to connect to.
            int port = apart_service.service.port();
            (void)!::write(from_service[1], &port, sizeof port);
            // Waits here while the service answers the collector. The byte arrives after the pass,
            // so the summary covers all of it.
            char done;
            (void)!::read(to_service[0], &done, 1);
            ServiceSummary summary = apart_service.summary();
            (void)!::write(from_service[1], &summary, sizeof summary);
            ::_exit(0);
        }
        int port = 0;
        // The port crosses as a raw int, which works because both ends are the same program.
        if (::read(from_service[0], &port, sizeof port) != sizeof port)
            return 1;
        base_url = "http://127.0.0.1:" + std::to_string(port);
    } else {
        // Lives until run_pass returns, so it is still there when its summary is read after the
        // pass.
        in_process = std::make_unique<ModelService>();
        base_url = in_process->service.base_url();
    }

    orrivale_sync::CollectorEnvironment env = orrivale_sync::CollectorEnvironment::system();
    // The log goes to stderr because stdout is the pipe from which main reads the two figures. The
    // length is passed because a string_view need not end in a null byte.
    env.log = [](std::string_view line) { std::fprintf(stderr, "%.*s", static_cast<int>(line.size()), line.data()); };
    // Keeps the pass inside its own data folder instead of the data folder of the user who runs
    // the benchmark.
    env.xdg_data_home = (data / "xdg").string();
    orrivale_sync::Collector collector(home, data / "collector", "bench", env);
    auto report = collector.sync_once(base_url, "tok");

    // Read straight after the pass, before the summary and the checks, so their cost is left out.
    // RUSAGE_SELF does not count the separate service process.
    struct rusage usage { };
    ::getrusage(RUSAGE_SELF, &usage);
    ServiceSummary summary;
    if (apart) {
        (void)!::write(to_service[1], "x", 1);
        // Blocks until the service has answered the byte just written. The process is then waited
        // for, so it does not outlive the pass.
        if (::read(from_service[0], &summary, sizeof summary) != sizeof summary)
            return 1;
        ::waitpid(service_process, nullptr, 0);
    } else {
        summary = in_process->summary();
    }
    // Looked at after the service has been stopped, so a failed pass still ends the other process
    // in order.
    if (report.is_error()) {
        std::fprintf(stderr, "pass failed: %s\n", orrivale_sync::render_error_chain(report.error()).c_str());
        return 1;
    }
    // A pass that uploaded nothing would look very fast. Figures are printed just if one
    // transcript was stored, the model holds one with content, and it noted no faults.
    if (report.value().stored != 1 || summary.held_transcripts != 1 || summary.faults != 0
        || summary.content_bytes == 0) {
        std::fprintf(stderr, "pass stored %llu transcripts, the model holds %llu with %llu faults\n",
            static_cast<unsigned long long>(report.value().stored),
            static_cast<unsigned long long>(summary.held_transcripts), static_cast<unsigned long long>(summary.faults));
        return 1;
    }
    // main parses this line with "%lf %ld", so the two formats must change together. Linux gives
    // ru_maxrss in KiB.
    std::printf("%.3f %ld\n", seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The program starts itself again in this form: --child, the home folder, the data folder and
    // the mode. It is tested first so that these are not read as options or sizes.
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return run_pass(argv[2], argv[3], std::strcmp(argv[4], "apart") == 0);

    // Follows the running executable, so the default folder does not depend on the directory the
    // program is started from.
    fs::path dir = fs::read_symlink("/proc/self/exe").parent_path() / "sync-pass-fixture";
    std::vector<uint64_t> sizes;
    std::vector<std::string> corpora = { "realistic", "repeated" };
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
            dir = argv[++i];
        else if (std::strcmp(argv[i], "--corpus") == 0 && i + 1 < argc)
            corpora = { argv[++i] };
        else
            sizes.push_back(std::stoull(argv[i]));
    }
    if (sizes.empty())
        sizes = { 1, 100, 1024 };
    for (const auto& corpus : corpora) {
        if (corpus != "realistic" && corpus != "repeated") {
            std::fprintf(stderr, "--corpus is realistic or repeated\n");
            return 2;
        }
    }
    // Made absolute before the test so that a relative folder is caught too: "x" given while in
    // /tmp becomes /tmp/x. The child processes are handed paths built from it.
    dir = fs::absolute(dir);
    if (dir.string().rfind("/tmp/", 0) == 0) {
        std::fprintf(stderr, "the fixtures must not live under /tmp (the collector skips it)\n");
        return 2;
    }

    std::printf("%-10s %-10s %-11s %8s %8s %10s %10s %14s\n", "transcript", "corpus", "service", "wall s", "cpu s",
        "MB/s wall", "MB/s cpu", "peak RSS MiB");
    for (const auto& corpus : corpora)
        for (uint64_t mib : sizes) {
            // Sizes are asked for in MiB: 100 gives 104,857,600 bytes.
            const uint64_t bytes = mib << 20;
            // Corpus and size are both in the name, so each pair has its own fixture, such as
            // home-realistic-100, and one does not overwrite another.
            const std::string name = corpus + "-" + std::to_string(mib);
            fs::path home = dir / ("home-" + name);
            // Done before the clock starts, so writing a large fixture is not part of the wall
            // time.
            make_fixture(home, bytes, corpus == "realistic");
            for (const char* mode : { "in-process", "apart" }) {
                // Shows the rows so far before a pass that may take long, and leaves no buffered
                // text for the forked child to inherit.
                std::fflush(stdout);
                int out[2];
                if (::pipe(out) != 0)
                    return 1;
                // Started before the fork, so the wall time also includes starting the program,
                // emptying the data folder and starting the service.
                auto started = std::chrono::steady_clock::now();
                pid_t child = ::fork();
                if (child == 0) {
                    ::dup2(out[1], STDOUT_FILENO);
                    ::close(out[0]);
                    // The child runs the same executable anew instead of going on with main's
                    // copied memory. If execl fails it returns, and exit code 127 tells the
                    // parent.
                    fs::path self = fs::read_symlink("/proc/self/exe");
                    std::string data = (dir / ("data-" + name)).string();
                    ::execl(self.c_str(), self.c_str(), "--child", home.c_str(), data.c_str(), mode,
                        static_cast<char*>(nullptr));
                    ::_exit(127);
                }
                ::close(out[1]);
                // Read to the end of the stream, which comes when no process holds the write end
                // any more. That is why the parent closed its own copy above; a separate service
                // process inherits one too.
                std::string answer;
                char buffer[256];
                for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
                    answer.append(buffer, static_cast<size_t>(n));
                ::close(out[0]);
                int status = 0;
                ::waitpid(child, &status, 0);
                // Taken after waitpid, so it spans the child's whole life.
                double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                double cpu = 0;
                long peak_kib = 0;
                // A non-zero exit, a signal or output without both numbers ends the whole run, so
                // no row is printed for a failed pass.
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0
                    || std::sscanf(answer.c_str(), "%lf %ld", &cpu, &peak_kib) != 2) {
                    std::fprintf(stderr, "the pass over %llu MiB failed\n", static_cast<unsigned long long>(mib));
                    return 1;
                }
                // Speeds use megabytes of 1,000,000 bytes although sizes are in MiB: 1 MiB in 0.5
                // s is 1.048576 / 0.5, shown as 2.1 MB/s.
                double megabytes = static_cast<double>(bytes) / 1e6;
                // The peak arrives in KiB and is divided by 1,024 to match the column's MiB.
                std::printf("%6llu MiB %-10s %-11s %8.2f %8.2f %10.1f %10.1f %14.1f\n",
                    static_cast<unsigned long long>(mib), corpus.c_str(), mode, wall, cpu, megabytes / wall,
                    megabytes / cpu, static_cast<double>(peak_kib) / 1024.0);
            }
        }
    return 0;
}
