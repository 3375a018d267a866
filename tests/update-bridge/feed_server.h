// A loopback feed host for the update bridge's tests: HTTPS with a certificate made at run time
// (or plain HTTP, for the refusal cases), answering GET requests from a script of routes.
//
// A route may hold its answer until the test opens the gate, so a check can be caught while it
// runs. The gate opens by itself when the server goes away, so a test that fails early never
// leaves a handler waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace orr::update_test {

struct Route {
    int status = 200;
    std::string body;
    std::string location; // a Location header, for redirects
    bool wait_for_gate = false;
    std::chrono::milliseconds delay { 0 };
};

class FeedServer {
public:
    enum class Scheme { Https, Http };

    explicit FeedServer(Scheme scheme = Scheme::Https);
    ~FeedServer();

    void route(const std::string& path, Route route);
    std::string url(const std::string& path) const;
    // The certificate to trust for the HTTPS form.
    std::string certificate_file() const { return m_certificate.string(); }

    int request_count() const { return m_requests.load(); }
    // Blocks until a request is being held at the gate (false after `limit`).
    bool wait_until_held(std::chrono::milliseconds limit = std::chrono::seconds(10));
    void open_gate();

private:
    Scheme m_scheme;
    std::filesystem::path m_certificate;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_requests { 0 };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, Route> m_routes;
    bool m_gate_open = false;
    int m_held = 0;
};

// A fresh folder for the running test under ORR_TEST_SCRATCH.
std::filesystem::path scratch_dir();

} // namespace orr::update_test
