/*
 * Runs an HTTP or HTTPS server on a free loopback port, on a thread of its own, and answers each
 * GET from a table of paths. Tests fill the table while handlers copy from it under one mutex,
 * which also guards the gate flag and the held count. One condition variable announces changes to
 * those two. A path without a route gets a 404, and it is still counted as a request.
 */
#include "feed_server.h"
#include "test_certificate.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace orr::update_test {

std::filesystem::path scratch_dir()
{
    const char* root = std::getenv("ORR_TEST_SCRATCH");
    if (!root || !*root)
        throw std::runtime_error("ORR_TEST_SCRATCH is not set (run the tests through ctest)");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir
        = std::filesystem::path(root) / (std::string(info->test_suite_name()) + "." + info->name());
    // Each call empties the folder again, so a second call in one test deletes what the first put
    // there, the HTTPS server's certificate files included.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

FeedServer::FeedServer(Scheme scheme)
    : m_scheme(scheme)
{
    if (scheme == Scheme::Https) {
        std::filesystem::path dir = scratch_dir();
        m_certificate = dir / "cert.pem";
        std::filesystem::path key = dir / "key.pem";
        test_support::write_self_signed_certificate(m_certificate, key);
        m_server = std::make_unique<httplib::SSLServer>(m_certificate.c_str(), key.c_str());
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    m_server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        ++m_requests;
        Route route;
        {
            std::unique_lock lock(m_mutex);
            auto found = m_routes.find(request.path);
            if (found == m_routes.end()) {
                response.status = 404;
                return;
            }
            // The route is copied so that the delay and the answer run without the lock.
            route = found->second;
            if (route.wait_for_gate) {
                // The count goes up before the wait and never comes down, so wait_until_held()
                // also sees a request that was held earlier.
                ++m_held;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_gate_open; });
            }
        }
        if (route.delay.count() > 0)
            std::this_thread::sleep_for(route.delay);
        response.status = route.status;
        if (!route.location.empty())
            response.set_header("Location", route.location);
        response.set_content(route.body, "application/rss+xml");
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FeedServer::~FeedServer()
{
    // The gate must open before the join: a handler still waiting there would keep the server's
    // thread from ending.
    open_gate();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void FeedServer::route(const std::string& path, Route route)
{
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(route);
}

std::string FeedServer::url(const std::string& path) const
{
    return std::string(m_scheme == Scheme::Https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
}

bool FeedServer::wait_until_held(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return m_held > 0; });
}

void FeedServer::open_gate()
{
    {
        std::lock_guard lock(m_mutex);
        m_gate_open = true;
    }
    m_changed.notify_all();
}

} // namespace orr::update_test
