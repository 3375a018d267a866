// A fake of the collector's service on loopback, for tests.
//
// It records every request (method, path, lower-cased headers, raw body) and answers each path
// from a queue of scripted replies first; with the queue empty it falls back to a default: the
// source list answers the configured sources body, every other path answers 200 with "{}".
// Scripted replies can hold their answer until the test releases it (a pass that stays "in
// flight"), delay the headers, or send the headers and part of the body and then stall, which a
// client with a short time-out sees as a body that could not be read.
//
// The transcript model (model mode) is added by `TraceModel` in trace_model.h.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace orr::sync_test {

struct RecordedRequest {
    uint64_t sequence = 0;
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;
    std::string body;

    std::string header(const std::string& lower_name) const
    {
        auto found = headers.find(lower_name);
        return found == headers.end() ? std::string() : found->second;
    }
};

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::optional<std::string> location;
    std::chrono::milliseconds delay_before_headers { 0 };
    // Send the headers and this many body bytes (of a declared full length), then stall.
    std::optional<size_t> stall_after_bytes;
    // Wait for release_held() before answering.
    bool hold = false;
};

inline constexpr const char* sources_path = "/api/integrations/desktop/sources";
inline constexpr const char* traces_path = "/api/integrations/desktop/traces";
inline constexpr const char* images_path = "/api/integrations/desktop/trace-images";
inline constexpr const char* progress_path = "/api/integrations/desktop/sync-progress";
inline constexpr const char* folder_files_path = "/api/integrations/desktop/folder-files";

class FakeCollectorService {
public:
    // A handler that may answer a request instead of the default; returns none to decline.
    using Model = std::function<std::optional<ScriptedReply>(const RecordedRequest&)>;

    FakeCollectorService();
    // Answers on this many threads (the default is httplib's pool); one keeps a long run's
    // memory to one thread's.
    explicit FakeCollectorService(size_t worker_threads);
    ~FakeCollectorService();
    FakeCollectorService(const FakeCollectorService&) = delete;
    FakeCollectorService& operator=(const FakeCollectorService&) = delete;

    // "http://127.0.0.1:{port}"
    std::string base_url() const;
    int port() const { return m_port; }

    void script(const std::string& path, ScriptedReply reply);
    void set_sources_body(std::string body);
    void set_model(Model model);
    // Off: requests are recorded without their bodies (a long run whose bodies nobody reads).
    void set_record_bodies(bool record);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(std::string_view path) const;
    size_t request_count() const;
    // Waits in real time until at least `count` requests arrived.
    bool wait_for_requests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until a held reply is waiting for release.
    bool wait_for_held(size_t count = 1, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void release_held();
    // Replies waiting for release now.
    size_t held_count() const;

private:
    ScriptedReply next_reply(const RecordedRequest& request);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<RecordedRequest> m_requests;
    std::map<std::string, std::vector<ScriptedReply>> m_scripts;
    std::string m_sources_body;
    Model m_model;
    size_t m_held = 0;
    uint64_t m_release_generation = 0;
    bool m_stopping = false;
    bool m_record_bodies = true;
};

// A minimal sources answer with the given device id, coding projects and folders (JSON texts).
std::string sources_body(
    std::string_view device_id, std::string_view coding_projects_json = "[]", std::string_view folders_json = "[]");

} // namespace orr::sync_test
