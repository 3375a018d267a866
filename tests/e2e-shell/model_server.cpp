// The collector's service in model mode, as a process of its own for the end-to-end harness.
//
// The collector tests' fake service and transcript model (tests/sync/support) answer on a loopback
// port of their own; the harness's node fake forwards the collector's paths
// (/api/integrations/desktop/...) to it, so the real executable finds both the pages' endpoints
// and the collector's on its one backend origin. Beside the transcript model it keeps the note
// folders' files (the source list names what it holds, as the service does), and it can hold an
// upload before or after the model takes it, for a test that kills the product mid-upload.
//
// Control, all POST with JSON bodies:
//   /__model/sources  {"device_id", "coding_projects": [...], "folders": [{"id", "directory"}]}
//   /__model/state    -> {"transcripts", "images", "folders", "faults", "requests"}
//   /__model/hold     {"when": "before"|"after", "skip": n}: the next transcript chunk (after
//                     n more that pass as usual, default 0) waits, unanswered, either untaken
//                     (answered 503 once released) or taken by the model
//   /__model/held     -> {"held": n}, the chunks waiting now
//   /__model/release  lets every waiting chunk go
//
// Prints {"port": n} on one line once it listens, and ends when its standard input closes (so it
// never outlives the harness) or on SIGTERM.
#include "fake_collector_service.h"
#include "trace_model.h"

#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

using nlohmann::json;
using orr::sync_test::FakeCollectorService;
using orr::sync_test::RecordedRequest;
using orr::sync_test::ScriptedReply;
using orr::sync_test::TraceModel;

namespace {

constexpr std::string_view control_prefix = "/__model/";

struct FolderFile {
    std::string content;
    double mtime = 0.0;
    uint64_t size = 0;
};

class ModelServer {
public:
    ModelServer()
    {
        m_service.set_model([this](const RecordedRequest& request) { return answer(request); });
        publish_sources();
    }

    ~ModelServer() { release(true); }

    int port() const { return m_service.port(); }

private:
    std::optional<ScriptedReply> answer(const RecordedRequest& request)
    {
        if (request.path.starts_with(control_prefix))
            return control(request.path.substr(control_prefix.size()), request.body);
        if (request.path == orr::sync_test::folder_files_path)
            return take_folder_files(request.body);
        if (request.path == orr::sync_test::traces_path && take_hold_before())
            return ScriptedReply { .status = 503, .body = R"({"detail":"held"})", .hold = true };
        auto reply = m_model.answer(request);
        if (reply && request.path == orr::sync_test::traces_path)
            wait_if_held_after();
        return reply;
    }

    ScriptedReply control(std::string_view verb, const std::string& body)
    {
        json input = json::parse(body.empty() ? "{}" : body, nullptr, false);
        if (input.is_discarded())
            return { .status = 400, .body = R"({"detail":"control body is not JSON"})" };
        if (verb == "sources") {
            std::lock_guard lock(m_mutex);
            m_device_id = input.value("device_id", "e2e-device");
            m_coding_projects = input.value("coding_projects", json::array());
            m_folders = input.value("folders", json::array());
        } else if (verb == "state") {
            return { .body = state().dump(-1, ' ', false, json::error_handler_t::replace) };
        } else if (verb == "hold") {
            std::string when = input.value("when", "");
            size_t skip = input.value("skip", size_t { 0 });
            if (when == "before") {
                std::lock_guard lock(m_mutex);
                m_hold_before = true;
                m_skip = skip;
            } else if (when == "after") {
                std::lock_guard lock(m_mutex);
                ++m_hold_after;
                m_skip = skip;
            } else {
                return { .status = 400, .body = R"({"detail":"when must be before or after"})" };
            }
        } else if (verb == "held") {
            std::lock_guard lock(m_mutex);
            return { .body = json { { "held", m_waiting + m_service.held_count() } }.dump() };
        } else if (verb == "release") {
            release(false);
        } else {
            return { .status = 404, .body = R"({"detail":"no such control"})" };
        }
        publish_sources();
        return { .body = "{}" };
    }

    // Whether this chunk is the one to hold untaken.
    bool take_hold_before()
    {
        std::lock_guard lock(m_mutex);
        if (!m_hold_before)
            return false;
        if (m_skip > 0) {
            --m_skip;
            return false;
        }
        m_hold_before = false;
        return true;
    }

    void wait_if_held_after()
    {
        std::unique_lock lock(m_mutex);
        if (m_hold_after == 0)
            return;
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        --m_hold_after;
        uint64_t generation = m_release_generation;
        ++m_waiting;
        m_changed.wait(lock, [&] { return m_stopping || m_release_generation != generation; });
        --m_waiting;
    }

    void release(bool stopping)
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_release_generation;
            m_stopping = m_stopping || stopping;
            m_hold_after = 0;
            m_hold_before = false;
            m_skip = 0;
        }
        m_changed.notify_all();
        m_service.release_held();
    }

    ScriptedReply take_folder_files(const std::string& body)
    {
        json batch = json::parse(body, nullptr, false);
        if (batch.is_discarded() || !batch.contains("directory"))
            return { .status = 422, .body = R"({"detail":"not a folder batch"})" };
        {
            std::lock_guard lock(m_mutex);
            auto& files = m_folder_files[batch.value("directory", "")];
            for (const auto& removed : batch.value("removed", json::array()))
                files.erase(removed.get<std::string>());
            for (const auto& file : batch.value("files", json::array()))
                files[file.value("relpath", "")] = { file.value("content", ""), file.value("source_mtime", 0.0),
                    file.value("source_size", uint64_t { 0 }) };
        }
        publish_sources();
        return { .body = "{}" };
    }

    // The source list names, for each folder, the files the service holds.
    void publish_sources()
    {
        std::lock_guard lock(m_mutex);
        json folders = json::array();
        for (const auto& folder : m_folders) {
            json entry = folder;
            json files = json::array();
            auto held = m_folder_files.find(folder.value("directory", ""));
            if (held != m_folder_files.end()) {
                for (const auto& [relpath, file] : held->second)
                    files.push_back(
                        { { "relpath", relpath }, { "source_mtime", file.mtime }, { "source_size", file.size } });
            }
            entry["files"] = files;
            folders.push_back(entry);
        }
        json sources { { "device_id", m_device_id }, { "coding_projects", m_coding_projects }, { "folders", folders } };
        m_service.set_sources_body(sources.dump());
    }

    json state() const
    {
        json transcripts = json::array();
        for (const auto& entry : m_model.all_held()) {
            transcripts.push_back({ { "installation_key", entry.installation_key }, { "harness", entry.harness },
                { "session_id", entry.session_id }, { "size", entry.held.size },
                { "fingerprint", entry.held.fingerprint }, { "content", entry.held.content },
                { "modes", entry.held.modes } });
        }
        json folders = json::object();
        json requests = json::array();
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [directory, files] : m_folder_files) {
                json held = json::object();
                for (const auto& [relpath, file] : files)
                    held[relpath]
                        = { { "content", file.content }, { "source_mtime", file.mtime }, { "source_size", file.size } };
                folders[directory] = held;
            }
        }
        for (const auto& request : m_service.requests()) {
            if (request.path.starts_with(control_prefix))
                continue;
            json body = json::parse(request.body, nullptr, false);
            requests.push_back({ { "sequence", request.sequence }, { "path", request.path },
                { "authorization", request.header("authorization") },
                { "body", body.is_discarded() ? json(request.body) : body } });
        }
        return { { "transcripts", transcripts }, { "images", m_model.image_upload_counts() }, { "folders", folders },
            { "faults", m_model.faults() }, { "requests", requests } };
    }

    FakeCollectorService m_service;
    TraceModel m_model;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_device_id = "e2e-device";
    json m_coding_projects = json::array();
    json m_folders = json::array();
    std::map<std::string, std::map<std::string, FolderFile>> m_folder_files;
    size_t m_hold_after = 0;
    bool m_hold_before = false;
    size_t m_skip = 0; // chunks that pass before the held one
    size_t m_waiting = 0;
    uint64_t m_release_generation = 0;
    bool m_stopping = false;
};

} // namespace

int main()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    ModelServer server;
    std::printf("{\"port\":%d}\n", server.port());
    std::fflush(stdout);

    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    auto finish = [&] {
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    };
    std::thread([&] {
        char buffer[256];
        while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) { }
        finish();
    }).detach();
    std::thread([&] {
        int received = 0;
        sigwait(&signals, &received);
        finish();
    }).detach();
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished; });
    // Nothing to keep: the model lives in memory, and a held request's peer is told nothing.
    _exit(0);
}
