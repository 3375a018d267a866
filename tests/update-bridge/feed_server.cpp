#include "feed_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace orr::update_test {

namespace {

// A self-signed certificate for 127.0.0.1, valid for an hour either side of now.
void write_certificate(const std::filesystem::path& cert_path, const std::filesystem::path& key_path)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key)
        throw std::runtime_error("key generation failed");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (auto [nid, value] : { std::pair { NID_subject_alt_name, "IP:127.0.0.1" }, std::pair { NID_basic_constraints, "critical,CA:TRUE" } }) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(cert, key, EVP_sha256());

    FILE* cert_file = std::fopen(cert_path.c_str(), "wb");
    FILE* key_file = std::fopen(key_path.c_str(), "wb");
    if (!cert_file || !key_file)
        throw std::runtime_error("cannot write the test certificate");
    PEM_write_X509(cert_file, cert);
    PEM_write_PrivateKey(key_file, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(cert_file);
    std::fclose(key_file);
    X509_free(cert);
    EVP_PKEY_free(key);
}

} // namespace

std::filesystem::path scratch_dir()
{
    const char* root = std::getenv("ORR_TEST_SCRATCH");
    if (!root || !*root)
        throw std::runtime_error("ORR_TEST_SCRATCH is not set (run the tests through ctest)");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = std::filesystem::path(root) / (std::string(info->test_suite_name()) + "." + info->name());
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
        write_certificate(m_certificate, key);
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
            route = found->second;
            if (route.wait_for_gate) {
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
