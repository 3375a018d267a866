// Builds the coding-agent fixture of the end-to-end collector tests and says what the service
// must end up holding.
//
//   e2e_trace_fixture <home> <xdg-data-home> <project> <notes>
//
// writes, for the one project folder, a transcript of every harness the collector reads (Claude
// Code, Codex, Pi and Oh My Pi as JSON-lines files under <home>, OpenCode as its SQLite store under
// <xdg-data-home>) and a note folder <notes>, each with planted secrets (assembled from fragments)
// and, in the Claude Code transcript, an inline image. Every file is dated two minutes back, past
// the collector's quiet period. It prints one JSON document:
//
//   {"secrets": [...], "project": "...",
//    "transcripts": [{"harness", "session_id", "path", "expected", "images": [sha256...]}],
//    "folder": {"directory", "files": {relpath: expected}},
//    "append": {"session_id", "path", "text", "expected"}}
//
// "expected" is the upload text of the collector's own redaction and image extraction: what a
// correct upload path delivers. The planted secrets are listed apart so a test can also check
// that none of them reached the service, whatever the redaction in this build does.
#include "orrivale-sync/folders/folder_sync.h"
#include "orrivale-sync/redact/trace_chunk.h"
#include "orrivale-sync/sources/opencode.h"
#include "secret_fixtures.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using nlohmann::json;
namespace fs = std::filesystem;
namespace redact = orrivale_sync::redact;

namespace {

// A 1x1 PNG.
constexpr const char* kPixelPng
    = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

[[noreturn]] void fail(const std::string& what)
{
    std::cerr << "e2e_trace_fixture: " << what << "\n";
    std::exit(1);
}

double fixture_time()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count() - 120.0;
}

void set_mtime(const fs::path& path, double seconds)
{
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = static_cast<long>((seconds - static_cast<double>(times[0].tv_sec)) * 1e9);
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        fail("cannot date " + path.string());
}

void write_file(const fs::path& path, const std::string& text, double mtime)
{
    fs::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out)
            fail("cannot write " + path.string());
    }
    set_mtime(path, mtime);
}

std::string jsonl(const std::vector<json>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line.dump() + "\n";
    return text;
}

json expected_transcript(std::string harness, std::string session_id, const fs::path& path, const std::string& text)
{
    auto extracted = redact::extract_images_and_redact(text);
    json images = json::array();
    for (const auto& image : extracted.images)
        images.push_back(image.sha256);
    return { { "harness", std::move(harness) }, { "session_id", std::move(session_id) }, { "path", path.string() },
        { "expected", extracted.text }, { "images", images } };
}

void exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
        fail(std::string("sqlite: ") + (error ? error : "unknown error") + " in " + sql);
}

void insert(sqlite3* db, const std::string& sql, const std::vector<std::string>& texts)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        fail(std::string("sqlite: ") + sqlite3_errmsg(db));
    for (size_t i = 0; i < texts.size(); ++i)
        sqlite3_bind_text(statement, static_cast<int>(i + 1), texts[i].c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(statement) != SQLITE_DONE)
        fail(std::string("sqlite: ") + sqlite3_errmsg(db));
    sqlite3_finalize(statement);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        fail("usage: e2e_trace_fixture <home> <xdg-data-home> <project> <notes>");
    const fs::path home = argv[1];
    const fs::path data_home = argv[2];
    const std::string project = argv[3];
    const fs::path notes = argv[4];
    fs::create_directories(project);
    const double mtime = fixture_time();

    const std::string github = redact_test::github_classic();
    const std::string aws = redact_test::aws_key_id();
    const std::string slack = redact_test::slack_bot();
    const std::string jwt = redact_test::jwt();
    const std::string fine_grained = redact_test::github_fine_grained();
    const std::string key_body = redact_test::cycle("MIIEvQIBADANBgkqhkiG9w0BAQEFAASC", 64);
    const std::string appended_secret = redact_test::api_key("sk-proj");
    json secrets = { github, aws, slack, jwt, fine_grained, key_body, appended_secret };

    json transcripts = json::array();

    // Claude Code: a user turn with text and an inline image, a tool call whose arguments are JSON
    // text holding a token, and the assistant's answer.
    const std::string claude_session = "6f1e2d3c-4b5a-4978-8a1b-2c3d4e5f6a7b";
    fs::path claude = home / ".claude/projects/-e2e-project" / (claude_session + ".jsonl");
    std::string claude_text = jsonl({
        { { "type", "user" }, { "cwd", project }, { "sessionId", claude_session },
            { "message",
                { { "role", "user" },
                    { "content",
                        json::array({
                            { { "type", "text" }, { "text", "deploy with GITHUB_TOKEN=" + github + " please" } },
                            { { "type", "image" },
                                { "source",
                                    { { "type", "base64" }, { "media_type", "image/png" }, { "data", kPixelPng } } } },
                        }) } } } },
        { { "type", "assistant" }, { "cwd", project }, { "sessionId", claude_session },
            { "message",
                { { "role", "assistant" },
                    { "content",
                        json::array({
                            { { "type", "tool_use" }, { "name", "Bash" },
                                { "input",
                                    json { { "command", "curl -H 'Authorization: Bearer " + jwt + "'" } }.dump() } },
                        }) } } } },
        { { "type", "assistant" }, { "cwd", project }, { "sessionId", claude_session },
            { "message", { { "role", "assistant" }, { "content", "Done; the token is set." } } } },
    });
    write_file(claude, claude_text, mtime);
    transcripts.push_back(expected_transcript("claude_code", claude_session, claude, claude_text));

    // Codex: the session record first, then a turn with a cloud key.
    const std::string codex_session = "0199aa00-1111-7222-8333-444455556666";
    fs::path codex = home / ".codex/sessions/2026/01/02" / ("rollout-2026-01-02T10-00-00-" + codex_session + ".jsonl");
    std::string codex_text = jsonl({
        { { "type", "session_meta" },
            { "payload", { { "id", codex_session }, { "cwd", project }, { "originator", "codex_cli" } } } },
        { { "type", "response_item" },
            { "payload",
                { { "type", "message" }, { "role", "user" },
                    { "content",
                        json::array(
                            { { { "type", "input_text" }, { "text", "use key " + aws + " for the bucket" } } }) } } } },
    });
    write_file(codex, codex_text, mtime);
    transcripts.push_back(expected_transcript("codex", codex_session, codex, codex_text));

    // Pi: a session header, then a chat token.
    const std::string pi_session = "pi-e2e-session";
    fs::path pi = home / ".pi/agent/sessions/--e2e-project--" / "2026-01-02_pi.jsonl";
    std::string pi_text = jsonl({
        { { "type", "session" }, { "id", pi_session }, { "cwd", project } },
        { { "type", "message" }, { "message", { { "role", "user" }, { "content", "post it with " + slack } } } },
    });
    write_file(pi, pi_text, mtime);
    transcripts.push_back(expected_transcript("pi", pi_session, pi, pi_text));

    // Oh My Pi: a private key written as an array of lines.
    const std::string omp_session = "omp-e2e-session";
    fs::path omp = home / ".omp/agent/sessions/--e2e-project--" / "2026-01-02_omp.jsonl";
    std::string omp_text = jsonl({
        { { "type", "session" }, { "id", omp_session }, { "cwd", project } },
        { { "type", "message" },
            { "message",
                { { "role", "tool" },
                    { "content",
                        json::array({ redact_test::pem_begin(""), key_body, redact_test::pem_end("") }) } } } },
    });
    write_file(omp, omp_text, mtime);
    transcripts.push_back(expected_transcript("oh_my_pi", omp_session, omp, omp_text));

    // OpenCode: its own SQLite store, one session with a message and a part.
    const std::string opencode_session = "ses_e2e0001";
    fs::path database = data_home / "opencode/opencode.db";
    fs::create_directories(database.parent_path());
    fs::remove(database);
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK)
        fail("cannot create " + database.string());
    const auto millis = std::to_string(static_cast<long long>(mtime * 1000));
    exec(db,
        "create table session(id text primary key, title text, directory text, time_created integer, time_updated "
        "integer)");
    exec(db, "create table message(id text primary key, session_id text, time_created integer, data text)");
    exec(db,
        "create table part(id text primary key, message_id text, session_id text, time_created integer, data text)");
    insert(
        db, "insert into session values(?1, 'e2e', ?2, " + millis + ", " + millis + ")", { opencode_session, project });
    insert(db, "insert into message values('msg_1', ?1, " + millis + ", ?2)",
        { opencode_session, json { { "role", "user" }, { "text", "token " + fine_grained } }.dump() });
    insert(db, "insert into part values('prt_1', 'msg_1', ?1, " + millis + ", ?2)",
        { opencode_session, json { { "type", "text" }, { "text", "ok" } }.dump() });
    sqlite3_close(db);
    auto opencode_text = orrivale_sync::sources::read_opencode_session(database, opencode_session);
    if (opencode_text.is_error())
        fail("cannot read the OpenCode fixture back: " + opencode_text.error().message());
    transcripts.push_back(expected_transcript("opencode", opencode_session, database, opencode_text.value()));

    // The note folder: one note with a secret, one without, one in a subfolder.
    json folder_files = json::object();
    const std::vector<std::pair<std::string, std::string>> note_files = {
        { "ideas.md", "# Ideas\n\nThe staging key is " + aws + ".\n" },
        { "todo.txt", "buy milk\n" },
        { "work/plan.md", "## Plan\n\n1. ship\n2. celebrate\n" },
    };
    for (const auto& [relpath, text] : note_files) {
        write_file(notes / relpath, text, mtime);
        auto content = orrivale_sync::folders::folder_file_content(notes / relpath);
        if (!content)
            fail("cannot read the note fixture back: " + relpath);
        folder_files[relpath] = *content;
    }

    // Lines a test appends to the Claude Code transcript while the product runs.
    std::string appended = jsonl({
        { { "type", "user" }, { "cwd", project }, { "sessionId", claude_session },
            { "message", { { "role", "user" }, { "content", "and rotate OPENAI_API_KEY=" + appended_secret } } } },
        { { "type", "assistant" }, { "cwd", project }, { "sessionId", claude_session },
            { "message", { { "role", "assistant" }, { "content", "Rotated." } } } },
    });
    json append = { { "session_id", claude_session }, { "path", claude.string() }, { "text", appended },
        { "expected", redact::extract_images_and_redact(appended).text } };

    json manifest = { { "secrets", secrets }, { "project", project }, { "transcripts", transcripts },
        { "folder", { { "directory", notes.string() }, { "files", folder_files } } }, { "append", append } };
    std::cout << manifest.dump() << "\n";
    return 0;
}
