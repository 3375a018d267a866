/*
 * Runs an HTTPS server on its own thread that counts POSTs and gives each the same answer.
 */
#include "tls_service.h"
#include "test_certificate.h"

#include <httplib.h>

#include <cstdio>
#include <stdexcept>

namespace orr::sync_test {

TlsRedirectService::TlsRedirectService(const std::filesystem::path& folder, int status, std::string location)
    : m_certificate(folder / "cert.pem")
{
    std::filesystem::path key = folder / "key.pem";
    test_support::write_self_signed_certificate(m_certificate, key);
    m_server = std::make_unique<httplib::SSLServer>(m_certificate.c_str(), key.c_str());
    // Handlers may run on several server threads, hence the atomic counter; status and location
    // are copied because the handler outlives the constructor.
    m_server->Post(".*", [this, status, location](const httplib::Request&, httplib::Response& response) {
        ++m_requests;
        response.status = status;
        response.set_header("Location", location);
        response.set_content("{}", "application/json");
    });
    // Binding before the thread starts settles the port while the constructor still runs.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TlsRedirectService::~TlsRedirectService()
{
    // Stopping ends the listening call so that the join can return; destroying a joinable thread
    // would terminate the process.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string TlsRedirectService::base_url() const
{
    return "https://127.0.0.1:" + std::to_string(m_port);
}

} // namespace orr::sync_test
