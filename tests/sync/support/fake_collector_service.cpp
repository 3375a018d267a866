/*
 * Runs an HTTP server on the loopback interface in a background thread, records each POST it
 * receives and answers with a reply the test has chosen. A reply comes from the queue scripted for
 * the path, then the sources body, then the model callback, and last an empty JSON object. Server
 * threads and the test share the recorded requests, the replies and the hold state under one
 * mutex, and a condition variable wakes whoever waits for a change. Replies must be set before the
 * request they are meant for arrives.
 */
#include "fake_collector_service.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>

namespace orr::sync_test {

// The arguments are pasted in without escaping, so the last two must already be JSON. With "d",
// "[]" and "[]" the result is {"device_id":"d","coding_projects":[],"folders":[]}.
std::string sources_body(
    std::string_view device_id, std::string_view coding_projects_json, std::string_view folders_json)
{
    return std::string("{\"device_id\":\"") + std::string(device_id) + "\",\"coding_projects\":"
        + std::string(coding_projects_json) + ",\"folders\":" + std::string(folders_json) + "}";
}

FakeCollectorService::FakeCollectorService()
    : FakeCollectorService(0)
{
}

FakeCollectorService::FakeCollectorService(size_t worker_threads)
    : m_server(std::make_unique<httplib::Server>())
    , m_sources_body(sources_body("device-1"))
{
    // Zero keeps the library's own pool. A held or delayed reply blocks its worker, so the count
    // limits how many requests can be in progress together. The library takes ownership of the
    // pool returned here.
    if (worker_threads > 0) {
        m_server->new_task_queue = [worker_threads] { return new httplib::ThreadPool(worker_threads); };
        m_server->set_keep_alive_max_count(1000);
    }
    // The body is read here, into one buffer of its declared length, so that a large one is
    // neither grown step by step nor copied.
    m_server->Post(".*",
        [this](const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& content) {
            RecordedRequest recorded;
            recorded.method = request.method;
            recorded.path = request.path;
            // Bodies that are not kept are read into one buffer per thread, reused from request to request.
            thread_local std::string reused;
            // Read once per request, so that both swaps of the reused buffer agree even if
            // set_record_bodies is called in between.
            bool record_bodies;
            {
                std::lock_guard lock(m_mutex);
                record_bodies = m_record_bodies;
            }
            if (!record_bodies)
                recorded.body.swap(reused);
            // Clearing keeps the capacity, so a reused buffer seldom has to grow again.
            recorded.body.clear();
            if (request.has_header("Content-Length"))
                recorded.body.reserve(static_cast<size_t>(request.get_header_value<uint64_t>("Content-Length")));
            content([&](const char* data, size_t length) {
                recorded.body.append(data, length);
                return true;
            });
            // Names are lowered so that tests can look them up in one spelling; of a repeated
            // header only the last value stays.
            for (const auto& [name, value] : request.headers) {
                std::string lower = name;
                std::transform(
                    lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
                recorded.headers[lower] = value;
            }
            ScriptedReply reply;
            {
                std::lock_guard lock(m_mutex);
                // Taken under the same lock as the push, so the sequence equals the request's
                // index in m_requests, starting at 0.
                recorded.sequence = m_requests.size();
                if (record_bodies) {
                    m_requests.push_back(recorded);
                } else {
                    // The stored copy has an empty body, while recorded keeps the full one for the
                    // model called below.
                    m_requests.push_back({ recorded.sequence, recorded.method, recorded.path, recorded.headers, {} });
                }
                m_changed.notify_all();
            }
            // Called without the lock, because next_reply takes m_mutex itself. The buffer goes
            // back to the thread only afterwards, since the model may read the body.
            reply = next_reply(recorded);
            if (!record_bodies)
                recorded.body.swap(reused);

            if (reply.hold) {
                std::unique_lock lock(m_mutex);
                // A request waits for the generation to move past the one it saw. If it saw 3, the
                // release that makes it 4 frees it, while a request arriving later sees 4 and
                // waits for the next release.
                uint64_t generation = m_release_generation;
                ++m_held;
                m_changed.notify_all();
                m_changed.wait(lock, [&] { return m_stopping || m_release_generation != generation; });
                --m_held;
            }
            if (reply.delay_before_headers.count() > 0)
                std::this_thread::sleep_for(reply.delay_before_headers);

            response.status = reply.status;
            if (reply.location)
                response.set_header("Location", *reply.location);
            if (reply.stall_after_bytes) {
                // The full length is announced but only this much is sent. For a 10-byte body
                // stalled after 4, the first call writes 4 bytes and the next, at offset 4, stalls
                // for up to 100 x 20 ms = 2 s.
                size_t sent_before_stall = std::min(*reply.stall_after_bytes, reply.body.size());
                // The provider runs after this handler has returned and reply is gone, so it needs
                // its own copy.
                std::string body = reply.body;
                response.set_content_provider(body.size(), reply.content_type,
                    [this, body, sent_before_stall](size_t offset, size_t, httplib::DataSink& sink) {
                        if (offset < sent_before_stall) {
                            sink.write(body.data() + offset, sent_before_stall - offset);
                            return true;
                        }
                        // Stall until the client gives up (bounded, so the server can stop).
                        for (int i = 0; i < 100; ++i) {
                            {
                                std::lock_guard lock(m_mutex);
                                if (m_stopping)
                                    break;
                            }
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        }
                        // Returning false makes the library give up on the response, leaving the
                        // client with a short body.
                        return false;
                    });
            } else if (!reply.body.empty() || reply.status != 204) {
                response.set_content(reply.body, reply.content_type);
            }
        });

    // Answers go out at once: without TCP_NODELAY each small answer waits for a delayed ACK.
    m_server->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    // The system picks a free port, and it is stored before the listening thread starts, so
    // base_url needs no lock.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Stopping is flagged first, because handlers still held or stalled would otherwise keep the
// listening thread from finishing and the join would wait on them.
FakeCollectorService::~FakeCollectorService()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_changed.notify_all();
    }
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string FakeCollectorService::base_url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

// Replies for one path are used in the order they were scripted, one request each.
void FakeCollectorService::script(const std::string& path, ScriptedReply reply)
{
    std::lock_guard lock(m_mutex);
    m_scripts[path].push_back(std::move(reply));
}

void FakeCollectorService::set_record_bodies(bool record)
{
    std::lock_guard lock(m_mutex);
    m_record_bodies = record;
}

void FakeCollectorService::set_sources_body(std::string body)
{
    std::lock_guard lock(m_mutex);
    m_sources_body = std::move(body);
}

// The model runs on server threads without the lock, possibly several at once, so it must guard
// its own state.
void FakeCollectorService::set_model(Model model)
{
    std::lock_guard lock(m_mutex);
    m_model = std::move(model);
}

ScriptedReply FakeCollectorService::next_reply(const RecordedRequest& request)
{
    Model model;
    {
        std::lock_guard lock(m_mutex);
        auto& queue = m_scripts[request.path];
        if (!queue.empty()) {
            ScriptedReply reply = std::move(queue.front());
            queue.erase(queue.begin());
            return reply;
        }
        if (request.path == sources_path) {
            ScriptedReply reply;
            reply.body = m_sources_body;
            return reply;
        }
        // Copied under the lock and called outside it, so a model may itself call script or
        // requests without deadlock.
        model = m_model;
    }
    if (model) {
        if (auto reply = model(request))
            return *reply;
    }
    ScriptedReply reply;
    reply.body = "{}";
    return reply;
}

std::vector<RecordedRequest> FakeCollectorService::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<RecordedRequest> FakeCollectorService::requests(std::string_view path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<RecordedRequest> out;
    for (const auto& request : m_requests) {
        if (request.path == path)
            out.push_back(request);
    }
    return out;
}

size_t FakeCollectorService::request_count() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

// The count covers all requests since construction, not just new ones; returns false if the
// timeout passes first.
bool FakeCollectorService::wait_for_requests(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_requests.size() >= count; });
}

// A request is recorded before it is held, so wait for this, not for wait_for_requests, before
// calling release_held.
bool FakeCollectorService::wait_for_held(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_held >= count; });
}

size_t FakeCollectorService::held_count() const
{
    std::lock_guard lock(m_mutex);
    return m_held;
}

// Frees only requests already waiting. Each lowers m_held when it wakes, so held_count may still
// be above zero right after this returns.
void FakeCollectorService::release_held()
{
    std::lock_guard lock(m_mutex);
    ++m_release_generation;
    m_changed.notify_all();
}

} // namespace orr::sync_test
