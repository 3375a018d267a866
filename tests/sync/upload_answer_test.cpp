// Classification of chunk and image answers, the reason texts and the WHATWG body decoding.
#include "fake_collector_service.h"
#include "orrivale-sync/service/errors.h"
#include "orrivale-sync/service/upload_answer.h"

#include <gtest/gtest.h>

using namespace orrivale_sync;

namespace {

// Gives a reply whose body was read whole, since body_error stays unset. The default content type
// names no charset, so such a body reads as UTF-8.
orr::Result<HttpAnswer> answer(uint16_t status, std::string body, std::string content_type = "application/json")
{
    HttpAnswer out;
    out.status = status;
    out.body = std::move(body);
    out.content_type = std::move(content_type);
    return out;
}

// A reply whose status arrived but whose body broke off, leaving a partial body beside body_error.
// The table shows where that matters: a 200 turns into a retry with this error as its reason, a
// 409 is a conflict without detail, and a 500 falls back to its status text.
orr::Result<HttpAnswer> unreadable(uint16_t status)
{
    HttpAnswer out;
    out.status = status;
    out.body = R"({"sync_pro)";
    out.body_error = "could not read the answer body: Timeout was reached";
    return out;
}

// The count is in units, not bytes: 500 times a two-byte character gives 1000 bytes.
std::string repeat(std::string_view unit, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += unit;
    return out;
}

} // namespace

TEST(Classify, Table)
{
    // Has the length of a SHA-256 digest in hex, and must come back unchanged in the accepted
    // answer.
    const std::string fp = std::string(64, 'a');
    struct Case {
        const char* name;
        orr::Result<HttpAnswer> sent;
        // Compared as a whole, so a case fixes the kind of answer and its fields. A conflict
        // detail counts only if it is complete: a size of 1024.0 or -5, or a missing fingerprint,
        // drops all of it. A 200 stays accepted even when nothing can be decoded from it; protocol
        // 256 drops the size of 3 too.
        Upload expected;
    } cases[] = {
        { "send failure", orr::Error("connection refused"), UploadTransient { "connection refused" } },
        { "204 empty", answer(204, ""), UploadAccepted {} },
        { "200 full", answer(200, R"({"sync_protocol":2,"source_size":10,"source_fingerprint":")" + fp + "\"}"),
            UploadAccepted { { 2, 10, fp } } },
        { "200 undecodable", answer(200, "<html>"), UploadAccepted {} },
        { "200 protocol 256", answer(200, R"({"sync_protocol":256,"source_size":3})"), UploadAccepted {} },
        { "200 body cut off", unreadable(200),
            UploadTransient { "could not read the answer body: Timeout was reached" } },
        { "409 plain text", answer(409, "conflict", "text/plain"), UploadConflict {} },
        { "409 detail", answer(409, R"({"detail":{"expected_source_size":1024,"expected_source_fingerprint":"f"}})"),
            UploadConflict { ConflictDetail { 1024, "f" } } },
        { "409 size 1024.0",
            answer(409, R"({"detail":{"expected_source_size":1024.0,"expected_source_fingerprint":"f"}})"),
            UploadConflict {} },
        { "409 size -5", answer(409, R"({"detail":{"expected_source_size":-5,"expected_source_fingerprint":"f"}})"),
            UploadConflict {} },
        { "409 no fingerprint", answer(409, R"({"detail":{"expected_source_size":4}})"), UploadConflict {} },
        { "409 members at top level", answer(409, R"({"expected_source_size":4,"expected_source_fingerprint":"f"})"),
            UploadConflict {} },
        { "409 unreadable", unreadable(409), UploadConflict {} },
        // The detail is read from the body as it came; a byte order mark in front is not JSON.
        { "409 after a byte order mark",
            answer(409,
                "\xEF\xBB\xBF"
                R"({"detail":{"expected_source_size":1024,"expected_source_fingerprint":"f"}})"),
            UploadConflict {} },
        // An error body is text first, which drops the mark.
        { "400 after a byte order mark",
            answer(400,
                "\xEF\xBB\xBF"
                R"({"detail":"bad"})"),
            UploadRefused { 400, "bad" } },
        { "503 empty", answer(503, ""), UploadTransient { "503 Service Unavailable: 503 Service Unavailable" } },
        { "503 detail", answer(503, R"({"detail":"maintenance"})"),
            UploadTransient { "503 Service Unavailable: maintenance" } },
        { "599 empty", answer(599, ""), UploadTransient { "599 <unknown status code>: 599 <unknown status code>" } },
        { "429", answer(429, ""), UploadTransient { "429 Too Many Requests: 429 Too Many Requests" } },
        { "408", answer(408, ""), UploadTransient { "408 Request Timeout: 408 Request Timeout" } },
        { "500 unreadable", unreadable(500),
            UploadTransient { "500 Internal Server Error: 500 Internal Server Error" } },
        { "400 array",
            answer(400,
                R"({"detail":[{"loc":["body","items",0],"msg":"field required"},{"loc":"body","msg":"too long"},)"
                R"({"loc":["x"],"msg":5}]})"),
            UploadRefused { 400, "body.items.0: field required; : too long" } },
        { "422 object", answer(422, R"({"detail":{"b":1,"a":[true,null]}})"),
            UploadRefused { 422, R"({"a":[true,null],"b":1})" } },
        { "404 html", answer(404, "<html>gone</html>", "text/html"), UploadRefused { 404, "404 Not Found" } },
        { "418 empty", answer(418, ""), UploadRefused { 418, "418 I'm a teapot" } },
        { "400 null", answer(400, R"({"detail":null})"), UploadRefused { 400, "null" } },
        { "400 empty string", answer(400, R"({"detail":""})"), UploadRefused { 400, "" } },
        { "400 empty array", answer(400, R"({"detail":[]})"), UploadRefused { 400, "" } },
        { "400 value then text", answer(400, R"({"detail":"x"} trailing)"), UploadRefused { 400, "400 Bad Request" } },
        { "400 top-level array", answer(400, R"([{"detail":"x"}])"), UploadRefused { 400, "400 Bad Request" } },
        { "400 duplicate detail", answer(400, R"({"detail":"first","detail":"last"})"), UploadRefused { 400, "last" } },
        { "307 left over", answer(307, ""), UploadRefused { 307, "307 Temporary Redirect" } },
    };
    // Not const, because each answer is moved out of the table and used once.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto classified = classify(std::move(c.sent));
        // Even a failed send is a value here, an UploadTransient carrying the error's message. Of
        // the statuses tested in this file, 401 alone comes back as an error.
        ASSERT_TRUE(classified.is_ok());
        // In "400 array" the list location is joined with dots into "body.items.0", the location
        // that is a plain string leaves nothing before its colon, and the entry whose msg is the
        // number 5 is skipped. The rest is joined with "; ".
        EXPECT_EQ(classified.value(), c.expected);
    }
}

// A 401 is decided by its status alone, so JSON, HTML and an empty body all give the same message.
// It is an error and not an Upload, which lets it end a whole upload instead of one chunk.
TEST(Classify, UnauthorizedWhateverTheBody)
{
    for (std::string body : { "", R"({"detail":"x"})", "<html>" }) {
        auto classified = classify(answer(401, body));
        ASSERT_TRUE(classified.is_error());
        EXPECT_EQ(classified.error().message(), unauthorized_message);
    }
}

TEST(ErrorReason, CutsAtFiveHundredCharacters)
{
    auto reason = error_reason("{\"detail\":\"" + std::string(600, 'x') + "\"}");
    EXPECT_EQ(reason, std::string(500, 'x'));
    // 500 characters in 1000 bytes. A cut that counted bytes would keep 250 of them.
    const std::string two_byte = repeat("\xc3\xa9", 500);
    EXPECT_EQ(error_reason("{\"detail\":\"" + two_byte + "\"}"), two_byte);
    // One character past the limit: the z goes and nothing marks the cut.
    EXPECT_EQ(error_reason("{\"detail\":\"" + two_byte + "z\"}"), two_byte);
    // The status text in front of a transient reason comes after the cut.
    auto transient = classify(answer(500, "{\"detail\":\"" + std::string(600, 'y') + "\"}"));
    // The prefix is 27 characters long, so the whole reason has 527.
    EXPECT_EQ(
        std::get<UploadTransient>(transient.value()).reason, "500 Internal Server Error: " + std::string(500, 'y'));
}

TEST(ErrorReason, NestingStopsAtOneHundredTwentySevenLevels)
{
    // The object itself is the first level, hence depth - 1 arrays inside it: body(127) is one
    // object around 126 arrays. Depth must be at least 2, or the detail has no value and the text
    // is not JSON.
    auto body
        = [](size_t depth) { return "{\"detail\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}"; };
    EXPECT_TRUE(error_reason(body(127)).has_value());
    // No value is not the same as an empty reason, which a detail of "" gives.
    EXPECT_FALSE(error_reason(body(128)).has_value());
}

TEST(AnswerText, WhatwgDecoding)
{
    struct Case {
        const char* name;
        // A std::string with its length given where needed, because UTF-16 text holds zero bytes
        // and a plain literal would end at the first one.
        std::string bytes;
        const char* content_type;
        // A byte order mark beats the charset: the case labelled latin1 still reads as UTF-8. A
        // byte left over at the end of UTF-16 becomes one U+FFFD, and so does a surrogate without
        // its partner, while the x after it survives.
        std::string text;
    } cases[] = {
        { "utf-8 default", "caf\xc3\xa9", "application/json", "caf\xc3\xa9" },
        { "malformed utf-8",
            "a\xff"
            "b",
            "",
            "a\xef\xbf\xbd"
            "b" },
        { "utf-8 bom dropped", "\xef\xbb\xbfok", "text/plain; charset=latin1", "ok" },
        { "utf-16le bom", std::string("\xff\xfeo\0k\0", 6), "", "ok" },
        { "utf-16be bom", std::string("\xfe\xff\0o\0k", 6), "text/plain; charset=utf-8", "ok" },
        { "latin1 label", "caf\xe9", "text/plain; charset=ISO-8859-1", "caf\xc3\xa9" },
        { "windows-1252 euro", "\x80", "text/html;charset=\"windows-1252\"", "\xe2\x82\xac" },
        { "us-ascii is windows-1252", "\x93q\x94", "text/plain; charset=us-ascii", "\xe2\x80\x9cq\xe2\x80\x9d" },
        { "utf-16le label", std::string("h\0i\0", 4), "text/plain; charset=utf-16le", "hi" },
        { "utf-16le by another of its labels", std::string("h\0i\0", 4), "text/plain; charset=ISO-10646-UCS-2", "hi" },
        { "unknown label reads as utf-8", "caf\xc3\xa9", "text/plain; charset=x-unknown", "caf\xc3\xa9" },
        { "odd utf-16 byte", std::string("\xff\xfeo\0k", 5), "", "o\xef\xbf\xbd" },
        { "lone surrogate", std::string("\xff\xfe\x00\xd8x\0", 6), "", "\xef\xbf\xbdx" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_answer_text(c.bytes, c.content_type), c.text);
    }
    // The charset decides how the detail reads.
    auto refused = classify(answer(400, "{\"detail\":\"caf\xe9\"}", "application/json; charset=latin1"));
    // The lone byte E9 is not valid UTF-8, so the body has to be decoded by its charset before it
    // is parsed as JSON.
    EXPECT_EQ(std::get<UploadRefused>(refused.value()).reason, "caf\xc3\xa9");
}

TEST(Classify, OverTheWire)
{
    using orr::sync_test::FakeCollectorService;
    FakeCollectorService service;
    // The status line promises success, but the body stops after five bytes.
    service.script(
        "/cut", { .status = 200, .body = R"({"sync_protocol":2,"source_size":10})", .stall_after_bytes = 5 });
    // The short total timeout is what ends the wait for the stalled body.
    auto client = HttpClient::create({ .total_timeout = std::chrono::milliseconds(300) }).release_value();
    auto cut = classify(client->post_json(service.base_url() + "/cut", "t", "{}"));
    ASSERT_TRUE(cut.is_ok());
    // A 200 counts as accepted only once its body was read to the end.
    EXPECT_TRUE(std::holds_alternative<UploadTransient>(cut.value()));

    auto unparsable = classify(client->post_json("no base/api/integrations/desktop/traces", "t", "{}"));
    ASSERT_TRUE(unparsable.is_ok());
    EXPECT_TRUE(std::holds_alternative<UploadTransient>(unparsable.value()));
    // Only the stalled request is counted. The address that is no URL failed in the client, before
    // anything was sent.
    EXPECT_EQ(service.request_count(), 1u);
}
