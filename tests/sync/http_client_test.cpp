// The pass's HTTP client against the loopback fake: headers, refused tokens, time-outs, the
// answer cap and the redirect policy.
#include "fake_collector_service.h"
#include "orrivale-sync/service/http_client.h"
#include "scratch.h"
#include "tls_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <poll.h>
#include <thread>

#include <gtest/gtest.h>

using namespace orrivale_sync;
using orr::sync_test::FakeCollectorService;
using orr::sync_test::ScriptedReply;

namespace {
// Tests name only the options they care about. Creation is expected to succeed, so the result is
// unwrapped without a check.
std::unique_ptr<HttpClient> make_client(HttpOptions options = {})
{
    return HttpClient::create(std::move(options)).release_value();
}

// A listening socket on a free loopback port, for services that misbehave below HTTP.
void listen_on_loopback(int& listener, uint16_t& port)
{
    // Hands its results back through references because ASSERT macros need a function that returns
    // void. They leave only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port field is still zero, which lets the system pick a free one; getsockname then tells
    // which.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // From here on the kernel queues connections, so a client may connect before the service
    // thread reaches accept.
    ASSERT_EQ(::listen(listener, 8), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port = ntohs(address.sin_port);
}
} // namespace

TEST(HttpClient, PostsJsonWithTheBearerToken)
{
    FakeCollectorService service;
    // A status other than 200 and an unusual charset, to show that both are handed on as received.
    service.script("/x", { .status = 201, .body = "made", .content_type = "text/plain; charset=latin1" });
    auto client = make_client();
    auto answer = client->post_json(service.base_url() + "/x", "tok-1", R"({"a":1})");
    ASSERT_TRUE(answer.is_ok()) << answer.error().message();
    EXPECT_EQ(answer.value().status, 201);
    EXPECT_EQ(answer.value().body, "made");
    EXPECT_EQ(answer.value().content_type, "text/plain; charset=latin1");
    EXPECT_FALSE(answer.value().body_error);

    auto requests = service.requests("/x");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer tok-1");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    EXPECT_EQ(requests[0].body, R"({"a":1})");
}

TEST(HttpClient, TokenThatCannotStandInAHeaderIsNeverSent)
{
    FakeCollectorService service;
    auto client = make_client();
    // A line feed or carriage return would end the header line and start another. The NUL case
    // gives its length, since the literal would otherwise stop at the NUL.
    for (std::string token :
        { std::string("a\nX-Injected: 1"), std::string("a\rb"), std::string("a\0b", 3), std::string("a\x7f") }) {
        auto answer = client->post_json(service.base_url() + "/x", token, "{}");
        ASSERT_TRUE(answer.is_error());
        EXPECT_NE(answer.error().message().find("could not be sent"), std::string::npos);
    }
    // A tab may stand in a header value.
    EXPECT_TRUE(client->post_json(service.base_url() + "/x", "a\tb", "{}").is_ok());
    // Only the token with the tab arrived; the four refused ones never became a request.
    EXPECT_EQ(service.request_count(), 1u);
}

TEST(HttpClient, SendFailuresAreErrors)
{
    auto client = make_client({ .total_timeout = std::chrono::milliseconds(2000) });
    // One address has no scheme or host, one is no address at all, and one has a scheme the client
    // does not speak.
    for (std::string url : { std::string("/api/integrations/desktop/sources"), std::string("not a url"),
             std::string("ftp://127.0.0.1/x") })
        EXPECT_TRUE(client->post_json(url, "t", "{}").is_error()) << url;

    int closed_port = 0;
    {
        // The fake is destroyed at the end of this scope, which leaves a port number on which it
        // no longer listens.
        FakeCollectorService service;
        closed_port = service.port();
    }
    EXPECT_TRUE(client->post_json("http://127.0.0.1:" + std::to_string(closed_port) + "/x", "t", "{}").is_error());
}

TEST(HttpClient, TotalTimeOutCoversHeadersAndBody)
{
    FakeCollectorService service;
    // Five times the client's limit of 300 ms, so no status arrives in time and the whole call is
    // an error.
    service.script("/slow", { .body = "{}", .delay_before_headers = std::chrono::milliseconds(1500) });
    // Sends 10 of 1,000 bytes and then stops. The limit runs out after the status is known, so the
    // call succeeds and the failure is kept with the body.
    service.script("/stall", { .body = std::string(1000, 'x'), .stall_after_bytes = 10 });
    auto client = make_client({ .total_timeout = std::chrono::milliseconds(300) });

    auto slow = client->post_json(service.base_url() + "/slow", "t", "{}");
    EXPECT_TRUE(slow.is_error());

    // The status arrived, the body did not: an answer whose body could not be read.
    auto stalled = client->post_json(service.base_url() + "/stall", "t", "{}");
    ASSERT_TRUE(stalled.is_ok()) << stalled.error().message();
    EXPECT_EQ(stalled.value().status, 200);
    EXPECT_TRUE(stalled.value().body_error);
    // Callers that go through read_body get the failure as an error instead of a silently
    // shortened body.
    EXPECT_TRUE(stalled.value().read_body().is_error());
}

// The limit is inclusive: 4,096 bytes fit and 5,000 do not. An answer that is too long still
// counts as an answer, with the failure in body_error.
TEST(HttpClient, AnswerBodiesAreCapped)
{
    FakeCollectorService service;
    service.script("/big", { .body = std::string(5000, 'y') });
    service.script("/fits", { .body = std::string(4096, 'y') });
    auto client = make_client({ .max_answer_bytes = 4096 });
    auto big = client->post_json(service.base_url() + "/big", "t", "{}");
    ASSERT_TRUE(big.is_ok());
    ASSERT_TRUE(big.value().body_error);
    EXPECT_NE(big.value().body_error->find("exceeds 4096 bytes"), std::string::npos);
    auto fits = client->post_json(service.base_url() + "/fits", "t", "{}");
    ASSERT_TRUE(fits.is_ok());
    EXPECT_FALSE(fits.value().body_error);
    EXPECT_EQ(fits.value().body.size(), 4096u);
}

TEST(HttpClient, RedirectPolicy)
{
    // A request that starts on https may be redirected only to https, whatever the case of the
    // scheme. One that starts on plain http may go to either.
    EXPECT_EQ(allowed_redirect_protocols("https://api.orrivale.com/x"), "https");
    EXPECT_EQ(allowed_redirect_protocols("HTTPS://api.orrivale.com/x"), "https");
    EXPECT_EQ(allowed_redirect_protocols("http://127.0.0.1:8/x"), "http,https");

    FakeCollectorService service;
    // 307 and 308 require the method and body to be repeated, so the JSON must turn up again at
    // the target.
    service.script("/moved", { .status = 307, .location = service.base_url() + "/here" });
    service.script("/here", { .status = 200, .body = "arrived" });
    // A downgrade target on another port: followed only if the policy let plain http through.
    service.script("/away", { .status = 308, .location = "ftp://127.0.0.1/" });
    auto client = make_client();

    auto followed = client->post_json(service.base_url() + "/moved", "t", R"({"k":1})");
    ASSERT_TRUE(followed.is_ok());
    EXPECT_EQ(followed.value().body, "arrived");
    auto here = service.requests("/here");
    ASSERT_EQ(here.size(), 1u);
    EXPECT_EQ(here[0].body, R"({"k":1})");

    auto refused = client->post_json(service.base_url() + "/away", "t", "{}");
    EXPECT_TRUE(refused.is_error());

    // The bearer token stays with the origin it was meant for; the body follows the redirect.
    FakeCollectorService elsewhere;
    elsewhere.script("/there", { .status = 200, .body = "ok" });
    service.script("/hop", { .status = 308, .location = elsewhere.base_url() + "/there" });
    auto hopped = client->post_json(service.base_url() + "/hop", "secret-token", R"({"k":2})");
    ASSERT_TRUE(hopped.is_ok());
    EXPECT_EQ(hopped.value().body, "ok");
    auto there = elsewhere.requests("/there");
    ASSERT_EQ(there.size(), 1u);
    EXPECT_EQ(there[0].body, R"({"k":2})");
    // The fake returns an empty string for a header that was not sent.
    EXPECT_EQ(there[0].header("authorization"), "");
}

TEST(HttpClient, HeaderValueCheck)
{
    EXPECT_TRUE(is_valid_header_value(""));
    // Tab, space, tilde and bytes from 0x80 up are accepted; the other control characters and 0x7F
    // are refused.
    EXPECT_TRUE(is_valid_header_value("abc\tdef ~\x80\xff"));
    EXPECT_FALSE(is_valid_header_value("a\nb"));
    EXPECT_FALSE(is_valid_header_value("a\x1f"));
    EXPECT_FALSE(is_valid_header_value("a\x7f"));
}

TEST(HttpClient, RedirectFromHttpsToHttpIsRefused)
{
    FakeCollectorService plain;
    orr::sync_test::TlsRedirectService secure(
        orr::sync_test::scratch_dir(), 307, plain.base_url() + "/api/integrations/desktop/traces");
    // The client has to accept the test's own certificate, or the call would fail in the handshake
    // and never get as far as the redirect.
    auto client = make_client({ .ca_file = secure.certificate_file() });

    auto answer
        = client->post_json(secure.base_url() + "/api/integrations/desktop/traces", "secret-token", R"({"x":1})");
    EXPECT_TRUE(answer.is_error());
    // One request over TLS shows that the handshake worked and the redirect was received, so the
    // error comes from refusing to follow it.
    EXPECT_EQ(secure.request_count(), 1);
    // Neither the body nor the token went out in clear text.
    EXPECT_EQ(plain.request_count(), 0u);
}

TEST(HttpClient, RedirectWithinHttpsIsFollowed)
{
    orr::sync_test::TlsRedirectService target(orr::sync_test::scratch_dir("target"), 200, "");
    // Separate scratch directories keep the two services from writing over each other's
    // certificate files.
    orr::sync_test::TlsRedirectService secure(orr::sync_test::scratch_dir("first"), 308, target.base_url() + "/next");
    // Both certificates in one trust file.
    std::filesystem::path bundle = orr::sync_test::scratch_dir("bundle") / "ca.pem";
    {
        // The option takes a single file, and PEM certificates may simply follow one another in
        // it. The scope closes the file before the client needs it.
        std::ofstream out(bundle);
        for (const auto& file : { secure.certificate_file(), target.certificate_file() }) {
            std::ifstream in(file);
            out << in.rdbuf();
        }
    }
    auto client = make_client({ .ca_file = bundle.string() });
    auto answer = client->post_json(secure.base_url() + "/x", "t", "{}");
    ASSERT_TRUE(answer.is_ok()) << answer.error().message();
    EXPECT_EQ(answer.value().status, 200);
    EXPECT_EQ(target.request_count(), 1);
}

TEST(HttpClient, ProxyTunnelThatBreaksIsASendFailure)
{
    // A proxy that opens the tunnel and then drops it: the service never answered, so this is a
    // request that could not be sent, not an answer with some status.
    int listener = -1;
    uint16_t port = 0;
    ASSERT_NO_FATAL_FAILURE(listen_on_loopback(listener, port));
    std::thread proxy([listener] {
        int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            return;
        std::string request;
        char buffer[1024];
        // Waits for the blank line that ends the client's CONNECT request, as the tunnel may be
        // confirmed only after that.
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<size_t>(got));
        }
        // This 200 belongs to the proxy. Closing right after it breaks the TLS handshake, and the
        // client must not pass the status off as the service's.
        const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
        (void)::send(connection, established.data(), established.size(), MSG_NOSIGNAL);
        ::close(connection);
    });

    auto client = make_client(
        { .total_timeout = std::chrono::milliseconds(5000), .proxy = "http://127.0.0.1:" + std::to_string(port) });
    // Names under .invalid never resolve, so this can get no further than the proxy, which is
    // given the name as it stands.
    auto answer = client->post_json("https://service.invalid/api/integrations/desktop/traces", "t", "{}");
    // Joined before the listener is closed, because the thread may still be using it.
    proxy.join();
    ::close(listener);
    // The streamed status is read only when the expectation fails, which is just when there is an
    // answer to read.
    EXPECT_TRUE(answer.is_error()) << "status " << answer.value().status;
}

TEST(HttpClient, AnAnswerThatNeverComesIsASendFailureNotASecondRequest)
{
    // A service that keeps connections alive, reads the second request and drops its connection
    // without answering. The request must reach it once and fail; a client that reuses the
    // connection would send it again on a new one and report the second answer instead.
    int listener = -1;
    uint16_t port = 0;
    ASSERT_NO_FATAL_FAILURE(listen_on_loopback(listener, port));
    // Both are shared between the test and the service thread, hence atomic.
    std::atomic<int> requests { 0 };
    std::atomic<bool> stop { false };
    // Reads what arrived, giving up when the test is over (a connection kept open must not hang it).
    auto receive = [&](int connection, std::string& buffer) {
        while (!stop) {
            pollfd readable { connection, POLLIN, 0 };
            // Waits at most 50 ms at a time, so a stop is noticed soon even on a silent
            // connection.
            if (::poll(&readable, 1, 50) <= 0)
                continue;
            char block[4096];
            ssize_t got = ::recv(connection, block, sizeof block, 0);
            if (got <= 0)
                return false;
            buffer.append(block, static_cast<size_t>(got));
            return true;
        }
        return false;
    };
    // Serves one connection at a time. The count of requests runs across connections, so the
    // second is dropped whether it comes on the first connection or a new one.
    std::thread service([&] {
        while (!stop) {
            pollfd ready { listener, POLLIN, 0 };
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            // Outlives a single request: bytes read past the end of one stay here as the start of
            // the next.
            std::string buffer;
            for (bool open = true; open;) {
                size_t head_end;
                while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
                    if (!receive(connection, buffer)) {
                        open = false;
                        break;
                    }
                }
                if (!open)
                    break;
                size_t body_size = 0;
                // The header name with its colon and space is 16 characters long. The test against
                // head_end keeps the same words in a body from counting as a header, and stoul
                // stops at the line end.
                if (auto at = buffer.find("Content-Length: "); at != std::string::npos && at < head_end)
                    body_size = std::stoul(buffer.substr(at + 16));
                // The 4 is the blank line after the headers. With headers ending at 200 and a body
                // of 11 bytes, it reads until 215 bytes have come.
                while (buffer.size() < head_end + 4 + body_size && receive(connection, buffer)) { }
                // The lower of the two sizes, because reading may have given up before the whole
                // body came.
                buffer.erase(0, std::min(buffer.size(), head_end + 4 + body_size));
                // Leaves the loop before an answer is sent, and the connection is closed below. A
                // repeated request would be the third and would get an answer.
                if (++requests == 2)
                    break;
                // Promising keep-alive is what tempts a client into using the connection again.
                const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                           "Content-Length: 2\r\nConnection: keep-alive\r\n\r\n{}";
                (void)::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            ::close(connection);
        }
    });

    auto client = make_client({ .total_timeout = std::chrono::milliseconds(5000) });
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/integrations/desktop/traces";
    auto first = client->post_json(url, "t", R"({"chunk":1})");
    auto second = client->post_json(url, "t", R"({"chunk":2})");
    // Set only after both calls have returned, and before the join, since the thread runs until it
    // sees it.
    stop = true;
    service.join();
    ::close(listener);
    ASSERT_TRUE(first.is_ok()) << first.error().message();
    EXPECT_EQ(first.value().status, 200);
    EXPECT_TRUE(second.is_error()) << "status " << second.value().status;
    // Exactly two: a silent retry would make it three.
    EXPECT_EQ(requests, 2);
}
