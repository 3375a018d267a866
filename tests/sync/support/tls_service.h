// A loopback HTTPS service with a certificate made at run time, for tests of what the client
// does once it speaks TLS (redirect policy). Answers every POST with the scripted status and
// Location header.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace orr::sync_test {

class TlsRedirectService {
public:
    // Writes "cert.pem" and "key.pem" (a self-signed certificate for 127.0.0.1) into `folder`.
    TlsRedirectService(const std::filesystem::path& folder, int status, std::string location);
    ~TlsRedirectService();

    std::string base_url() const;
    // The certificate to trust (HttpOptions::ca_file).
    std::string certificate_file() const { return m_certificate.string(); }
    int request_count() const { return m_requests.load(); }

private:
    std::filesystem::path m_certificate;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_requests { 0 };
};

} // namespace orr::sync_test
