// Request bodies byte for byte, the strict answer decoder and the status texts.
#include "orrivale-sync/json/json_writer.h"
#include "orrivale-sync/service/status_text.h"
#include "orrivale-sync/service/wire.h"

#include <gtest/gtest.h>

#include <map>

#include <cmath>
#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

using namespace orrivale_sync;

namespace {

// These three values are the ones written out in with_identity(). The body tests feed this
// identity to the code and compare against that text, so a change to one must be made in the
// other.
DeviceIdentity device()
{
    return { "0f0e0d0c-0b0a-4908-8706-050403020100", "devbox", "macos" };
}

// A body as the device writes it: its identity's members first, then `rest`.
std::string with_identity(std::string_view rest)
{
    // The literal opens the object and ends with a comma, so `rest` has to bring at least one
    // member and the closing brace. With `"known_folders":[]}` the result is a complete object of
    // four members.
    return std::string(
               R"({"installation_key":"0f0e0d0c-0b0a-4908-8706-050403020100","name":"devbox","platform":"macos",)")
        + std::string(rest);
}

std::string nested_arrays(size_t depth)
{
    // A depth of 3 gives `[[[]]]`, with the innermost array empty. A depth of 0 gives an empty
    // string, which is not a JSON value, so callers need at least 1.
    return std::string(depth, '[') + std::string(depth, ']');
}

} // namespace

TEST(RequestBodies, SourcesRequestCarriesIdentityFirstAndAnEmptyFolderList)
{
    // A list with no entries is still written, as `[]`; leaving the member out would fail this
    // comparison.
    EXPECT_EQ(sources_request_body(device(), {}), with_identity(R"("known_folders":[]})"));
    EXPECT_EQ(sources_request_body(device(), { "f1", "f2" }), with_identity(R"("known_folders":["f1","f2"]})"));
}

TEST(RequestBodies, ReplaceChunkWritesNullBasesAndAnEmptyImageList)
{
    // The two base members and the image list are left at their defaults here. The expected text
    // shows what those defaults become: null for each base member and `[]` for the images.
    TraceUpload upload { .harness = "claude_code",
        .session_id = "s1",
        .project_directory = "/w/app",
        .cwd = "/w/app/sub",
        .source_mtime = 1700000000.25,
        .source_size = 12,
        .source_fingerprint = "ab",
        .sync_mode = "replace",
        .redacted_content = "line\n" };
    // The whole text is compared, so member order and spacing count as much as the values. In the
    // raw string `\n` is a backslash and a letter, the escaped form of the real newline in the
    // upload. The time ends in .25, which a double holds exactly, so no rounding can blur the
    // expected digits. The client_protocol member is not among the fields set above; the body
    // function adds it at the end.
    EXPECT_EQ(trace_upload_body(device(), upload),
        with_identity(
            R"("harness":"claude_code","session_id":"s1","project_directory":"/w/app","cwd":"/w/app/sub",)"
            R"("source_mtime":1700000000.25,"source_size":12,"source_fingerprint":"ab","sync_mode":"replace",)"
            R"("base_source_size":null,"base_source_fingerprint":null,"redacted_content":"line\n","images":[],"client_protocol":3})"));
}

TEST(RequestBodies, AppendChunkWritesItsBaseAndImageReferences)
{
    // The values pick out small differences in form: a whole-number time must keep its fraction
    // and read 5.0, while the sizes are written as plain integers. Empty content must be written
    // as an empty string and not as null, and the two images must keep their order.
    TraceUpload upload { .harness = "codex",
        .session_id = "s2",
        .project_directory = "/p",
        .cwd = "/p",
        .source_mtime = 5.0,
        .source_size = 20,
        .source_fingerprint = "cd",
        .sync_mode = "append",
        .base_source_size = 10,
        .base_source_fingerprint = "ef",
        .redacted_content = "",
        .images = { { "aa", "image/png" }, { "bb", "image/jpeg" } } };
    EXPECT_EQ(trace_upload_body(device(), upload),
        with_identity(
            R"("harness":"codex","session_id":"s2","project_directory":"/p","cwd":"/p","source_mtime":5.0,)"
            R"("source_size":20,"source_fingerprint":"cd","sync_mode":"append","base_source_size":10,)"
            R"("base_source_fingerprint":"ef","redacted_content":"","images":[{"sha256":"aa","media_type":"image/png"},)"
            R"({"sha256":"bb","media_type":"image/jpeg"}],"client_protocol":3})"));
}

TEST(RequestBodies, ImageProgressAndFolderBodies)
{
    TraceImageUpload image { .harness = "pi",
        .session_id = "s3",
        .project_directory = "/p",
        .cwd = "/p/x",
        .source_mtime = 1.5,
        .sha256 = "99",
        .media_type = "image/gif",
        .data_base64 = "R0lG" };
    // This body ends with the image data. Unlike the chunk body it carries no client_protocol, no
    // sync mode and no base members.
    EXPECT_EQ(trace_image_upload_body(device(), image),
        with_identity(R"("harness":"pi","session_id":"s3","project_directory":"/p","cwd":"/p/x","source_mtime":1.5,)"
                      R"("sha256":"99","media_type":"image/gif","data_base64":"R0lG"})"));

    // The first project has a remote and the second has none. The missing one must still appear in
    // the body, as a null project_remote, and its zero counts are written too.
    std::vector<SyncProgressProject> projects
        = { { "/a", 2, 1, std::string("codehost.example/team/app") }, { "/b", 0, 0, std::nullopt } };
    // The members are given by position: 413 comes out as the status and 99 as the source_size.
    // Both are integers, so swapping them would still compile and show up only in the text below.
    std::vector<TraceFailure> failures = { { "codex", "s4", "/a", 413, "too big", 99 } };
    EXPECT_EQ(sync_progress_body(device(), projects, failures),
        with_identity(
            R"("projects":[{"project_directory":"/a","remaining":2,"remaining_recent":1,"project_remote":"codehost.example/team/app"},)"
            R"({"project_directory":"/b","remaining":0,"remaining_recent":0,"project_remote":null}],)"
            R"("failures":[{"harness":"codex","session_id":"s4","project_directory":"/a","status":413,"reason":"too big","source_size":99}]})"));

    // A folder body may carry removals alone; both lists are written even when one is empty. The
    // next check is the mirror image, with a file and no removals.
    EXPECT_EQ(folder_upload_body(device(), "/notes", {}, { "gone.md" }),
        with_identity(R"("directory":"/notes","files":[],"removed":["gone.md"]})"));
    std::vector<folders::FolderFileUpload> files = { { "a.md", "hi", 100.0, 2 } };
    EXPECT_EQ(folder_upload_body(device(), "/notes", files, {}),
        with_identity(
            R"("directory":"/notes","files":[{"relpath":"a.md","content":"hi","source_mtime":100.0,"source_size":2}],"removed":[]})"));
}

TEST(JsonWriter, EscapesOnlyQuotesBackslashesAndControls)
{
    std::string all_controls;
    // This puts all 32 control bytes into the text, beginning with NUL. A std::string carries its
    // own length, so the NUL does not cut the input short.
    for (int c = 0; c < 0x20; ++c)
        all_controls += static_cast<char>(c);
    std::string out;
    // The slash, the byte 0x7f, the line separator U+2028 and a four-byte emoji follow the quote
    // and the backslash. Of these six only the quote and the backslash may be escaped; the others
    // must come out byte for byte as they went in.
    append_json_string(out, all_controls + "\"\\/\x7f\xe2\x80\xa8\xf0\x9f\x98\x80");
    EXPECT_EQ(out,
        "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f"
        "\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e\\u00"
        "1f"
        "\\\"\\\\/\x7f\xe2\x80\xa8\xf0\x9f\x98\x80\"");
}

// The escaper skips plain bytes in blocks; every byte that needs an escape must be found at any
// offset of a block, against a byte-at-a-time reading of the rule.
TEST(JsonWriter, EscapingFindsEverySpecialByteAtAnyOffset)
{
    // The loop variable must be unsigned: with a signed char, the bytes of multi-byte characters
    // would be negative and pass the `c < 0x20` test. This reading has no rule for surrogates, so
    // the pieces below contain none and they get a separate check at the end.
    auto reference = [](std::string_view text) {
        std::string out = "\"";
        for (unsigned char c : text) {
            if (c == '"')
                out += "\\\"";
            else if (c == '\\')
                out += "\\\\";
            else if (c < 0x20) {
                static const char* shorts[] = { "b", "t", "n", nullptr, "f", "r" };
                if (c >= 8 && c <= 13 && shorts[c - 8])
                    out += std::string("\\") + shorts[c - 8];
                else {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                }
            } else
                out += static_cast<char>(c);
        }
        return out + "\"";
    };
    // The NUL piece is built by count because a "\0" literal would convert to an empty string. The
    // Hangul syllable starts with 0xED just as surrogates do, but its second byte, 0x95, is below
    // 0xA0, so it must pass through unescaped. The lengths vary from one byte to seven, which
    // moves the special bytes to shifting offsets.
    const std::vector<std::string> pieces = { "a", "bcdefgh", "\"", "\\", "\n", std::string(1, '\0'), "\x1f", " ",
        "\x7f", "\xc3\xa9", "\xed\x95\x9c" /* a Hangul syllable, lead byte 0xED */, "\xf0\x9f\x98\x80" };
    // The seed is fixed, so each run tries the same texts and a failure can be repeated. Taking
    // remainders of the raw numbers keeps that true across standard libraries, whose distributions
    // may differ.
    std::mt19937 rng(4103);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Between 0 and 39 pieces are joined, so the empty text, which must give just two quotes,
        // can come up as well.
        for (int i = 0, n = static_cast<int>(rng() % 40); i < n; ++i)
            text += pieces[rng() % pieces.size()];
        std::string out;
        append_json_string(out, text);
        ASSERT_EQ(out, reference(text)) << text;
    }
    // A surrogate code point's three-byte form (from a lone \u escape) goes out as that escape.
    std::string out;
    // These are the first and the last surrogate. ED A0 80 carries the bits D, 20 and 00, which
    // make D800; ED BF BF carries D, 3F and 3F, which make DFFF. The twenty plain bytes in front
    // place them well past the start of the text.
    append_json_string(out, std::string(20, 'x') + "\xed\xa0\x80" + "\xed\xbf\xbf");
    EXPECT_EQ(out, "\"" + std::string(20, 'x') + "\\ud800\\udfff\"");
}

TEST(JsonWriter, FloatsAreShortestRoundTripsAndNonFiniteIsNull)
{
    // Whole numbers keep a ".0" when written without an exponent, and exponents have neither a
    // plus sign nor padding. Size alone does not pick the form: 1.7e9 is written with an exponent
    // while the larger 123456789012.0 is not. JSON has no spelling for NaN or the infinities,
    // hence null.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        { 0.0, "0.0" },
        { 1.0, "1.0" },
        { 0.1, "0.1" },
        { 1700000000.123456, "1700000000.123456" },
        { 1e21, "1e21" },
        { 1e-7, "1e-7" },
        { 1.7e9, "1.7e9" },
        { -1.5e-10, "-1.5e-10" },
        { 2.5e100, "2.5e100" },
        { 123456789012.0, "123456789012.0" },
        { -2.5, "-2.5" },
        { NAN, "null" },
        { INFINITY, "null" },
        { -INFINITY, "null" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json_float_text(c.value), c.text);
    }
}

// Unknown members are skipped, but a repeated or missing known one is refused, and when two are
// missing the message names device_id. Sizes must be written as unsigned integers: 12.0 and 1e3
// are refused although their values are whole. Only whitespace may surround the object, so a byte
// order mark or a second value is a parse error.
TEST(AnswerDecoding, SourceListTable)
{
    struct Case {
        const char* name;
        std::string body;
        // Empty: decodes; otherwise a text the error message must contain.
        std::string error;
    } cases[] = {
        { "minimal", R"({"device_id":"d","coding_projects":[],"folders":[]})", "" },
        { "unknown members skipped", R"({"x":{"y":[1,2]},"device_id":"d","coding_projects":[],"folders":[],"z":null})",
            "" },
        { "whitespace around", " \n{\"device_id\":\"d\",\"coding_projects\":[],\"folders\":[]}\t ", "" },
        { "device_id twice", R"({"device_id":"d","device_id":"e","coding_projects":[],"folders":[]})",
            "duplicate field `device_id`" },
        { "no device_id and no folders", R"({"coding_projects":[]})", "missing field `device_id`" },
        { "no folders", R"({"device_id":"d","coding_projects":[]})", "missing field `folders`" },
        { "source without directory",
            R"({"device_id":"d","coding_projects":[{"project_directory":"/p"}],"folders":[]})",
            "missing field `directory`" },
        { "size written 12.0",
            R"({"device_id":"d","coding_projects":[],"folders":[{"directory":"/n","files":[{"relpath":"a","source_mtime":1,"source_size":12.0}]}]})",
            "expected u64" },
        { "size written -1",
            R"({"device_id":"d","coding_projects":[],"folders":[{"directory":"/n","files":[{"relpath":"a","source_mtime":1,"source_size":-1}]}]})",
            "expected u64" },
        { "size written 1e3",
            R"({"device_id":"d","coding_projects":[],"folders":[{"directory":"/n","files":[{"relpath":"a","source_mtime":1,"source_size":1e3}]}]})",
            "expected u64" },
        { "not an object", R"([])", "expected struct DesktopSources" },
        { "source not an object", R"({"device_id":"d","coding_projects":[5],"folders":[]})",
            "expected struct CodingSource" },
        { "folder not an object", R"({"device_id":"d","coding_projects":[],"folders":["x"]})",
            "expected struct FolderSource" },
        { "file state not an object",
            R"({"device_id":"d","coding_projects":[],"folders":[{"directory":"/n","files":[true]}]})",
            "expected struct FolderFileState" },
        { "trailing text", R"({"device_id":"d","coding_projects":[],"folders":[]} x)", "parse error" },
        { "two values", R"({"device_id":"d","coding_projects":[],"folders":[]}{})", "parse error" },
        { "empty body", "", "parse error" },
        { "byte order mark", "\xEF\xBB\xBF{\"device_id\":\"d\",\"coding_projects\":[],\"folders\":[]}", "parse error" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_desktop_sources(c.body);
        if (c.error.empty()) {
            // The text after << is evaluated only when the check fails, so error() is not called
            // on an answer that decoded.
            EXPECT_TRUE(decoded.is_ok()) << decoded.error().message();
        } else {
            // This has to be an ASSERT, since the next line reads the error and there is none if
            // the body decoded. It also ends the test, so the cases after a failing one do not
            // run.
            ASSERT_TRUE(decoded.is_error());
            EXPECT_NE(decoded.error().message().find(c.error), std::string::npos) << decoded.error().message();
        }
    }
}

TEST(AnswerDecoding, SourceListValues)
{
    // The entries cover the ways an optional member can be absent. For sync_after, left out and
    // null both decode to no value, and the integer 5 becomes 5.0. For a folder's id and files,
    // left out and null are alike too. The project's own `id` and `extra` members are dropped
    // without an error.
    auto decoded = decode_desktop_sources(
        R"({"device_id":"dev","coding_projects":[)"
        R"({"directory":"/a","project_directory":"/a","extra":1},)"
        R"({"id":"x","directory":"/b","project_directory":"/p","sync_after":null},)"
        R"({"directory":"/c","project_directory":"/c","sync_after":5}],)"
        R"("folders":[{"id":null,"directory":"/n1"},{"id":"f","directory":"/n2","files":null},)"
        R"({"directory":"/n3","files":[{"relpath":"a.md","source_mtime":7,"source_size":3}]}]})");
    ASSERT_TRUE(decoded.is_ok()) << decoded.error().message();
    DesktopSources expected;
    expected.device_id = "dev";
    expected.coding_projects = { { "/a", "/a", std::nullopt }, { "/b", "/p", std::nullopt }, { "/c", "/c", 5.0 } };
    expected.folders = { { std::nullopt, "/n1", std::nullopt }, { std::string("f"), "/n2", std::nullopt },
        { std::nullopt, "/n3", std::vector<folders::FolderFileState> { { "a.md", 7.0, 3 } } } };
    EXPECT_EQ(decoded.value(), expected);
}

TEST(AnswerDecoding, NestingLimitOfRecords)
{
    // The extra member nests arrays inside the record object, which is level one.
    auto body = [](size_t depth) {
        // The object itself uses up one level, so one array fewer is nested inside it. Depth 128
        // means 127 arrays and still decodes; depth 129 means 128 arrays and is refused. The
        // arrays sit in an unknown member, which shows that the limit also holds for values that
        // are skipped.
        return R"({"device_id":"d","coding_projects":[],"folders":[],"x":)" + nested_arrays(depth - 1) + "}";
    };
    EXPECT_TRUE(decode_desktop_sources(body(128)).is_ok());
    auto deep = decode_desktop_sources(body(129));
    ASSERT_TRUE(deep.is_error());
    EXPECT_NE(deep.error().message().find("recursion limit"), std::string::npos);
}

TEST(AnswerDecoding, TraceUploadResponseTable)
{
    // Every member is optional here, and null counts as left out, so even `{}` decodes. The number
    // pairs stand on either side of a limit: 255 fits sync_protocol and 256 does not, and
    // 18446744073709551615, the largest 64-bit value, fits source_size while one more is refused
    // instead of wrapping to 0.
    struct Case {
        const char* body;
        bool ok;
        TraceUploadResponse expected;
    } cases[] = {
        { R"({"sync_protocol":2})", true, { 2, std::nullopt, std::nullopt } },
        { R"({"sync_protocol":2,"source_size":10,"source_fingerprint":"f"})", true, { 2, 10, std::string("f") } },
        { R"({})", true, {} },
        { R"({"sync_protocol":null,"source_size":null})", true, {} },
        { R"({"sync_protocol":255})", true, { 255, std::nullopt, std::nullopt } },
        { R"({"sync_protocol":256})", false, {} },
        { R"({"source_size":18446744073709551615})", true, { std::nullopt, 18446744073709551615ull, std::nullopt } },
        { R"({"source_size":18446744073709551616})", false, {} },
        { R"({"source_fingerprint":5})", false, {} },
        { R"("ok")", false, {} },
        { "\xEF\xBB\xBF{\"sync_protocol\":2}", false, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto decoded = decode_trace_upload_response(c.body);
        // Comparing against the expected outcome first means value() is read only from an answer
        // that did decode.
        ASSERT_EQ(decoded.is_ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(decoded.value(), c.expected);
        }
    }
}

TEST(StatusText, EveryKnownPhraseAndTheRestUnknown)
{
    // The 62 codes with a phrase; every other code from 0 to 999 reads "<unknown status code>".
    const std::vector<std::string> known = {
        "100 Continue",
        "101 Switching Protocols",
        "102 Processing",
        "103 Early Hints",
        "200 OK",
        "201 Created",
        "202 Accepted",
        "203 Non Authoritative Information",
        "204 No Content",
        "205 Reset Content",
        "206 Partial Content",
        "207 Multi-Status",
        "208 Already Reported",
        "226 IM Used",
        "300 Multiple Choices",
        "301 Moved Permanently",
        "302 Found",
        "303 See Other",
        "304 Not Modified",
        "305 Use Proxy",
        "307 Temporary Redirect",
        "308 Permanent Redirect",
        "400 Bad Request",
        "401 Unauthorized",
        "402 Payment Required",
        "403 Forbidden",
        "404 Not Found",
        "405 Method Not Allowed",
        "406 Not Acceptable",
        "407 Proxy Authentication Required",
        "408 Request Timeout",
        "409 Conflict",
        "410 Gone",
        "411 Length Required",
        "412 Precondition Failed",
        "413 Payload Too Large",
        "414 URI Too Long",
        "415 Unsupported Media Type",
        "416 Range Not Satisfiable",
        "417 Expectation Failed",
        "418 I'm a teapot",
        "421 Misdirected Request",
        "422 Unprocessable Entity",
        "423 Locked",
        "424 Failed Dependency",
        "425 Too Early",
        "426 Upgrade Required",
        "428 Precondition Required",
        "429 Too Many Requests",
        "431 Request Header Fields Too Large",
        "451 Unavailable For Legal Reasons",
        "500 Internal Server Error",
        "501 Not Implemented",
        "502 Bad Gateway",
        "503 Service Unavailable",
        "504 Gateway Timeout",
        "505 HTTP Version Not Supported",
        "506 Variant Also Negotiates",
        "507 Insufficient Storage",
        "508 Loop Detected",
        "510 Not Extended",
        "511 Network Authentication Required",
    };
    std::map<uint16_t, std::string> by_code;
    // The first three characters of each line are its code, so the list needs no separate column
    // of numbers: "404 Not Found" is stored under 404.
    for (const auto& text : known)
        by_code[static_cast<uint16_t>(std::stoi(text.substr(0, 3)))] = text;
    // Two lines with the same code would overwrite each other in the map and leave fewer than 62
    // entries, so this catches a slip in the list itself.
    ASSERT_EQ(by_code.size(), 62u);
    for (uint16_t code = 0; code < 1000; ++code) {
        SCOPED_TRACE(code);
        auto found = by_code.find(code);
        // The code is printed without padding, so 7 has to read "7 <unknown status code>".
        EXPECT_EQ(status_text(code),
            found != by_code.end() ? found->second : std::to_string(code) + " <unknown status code>");
        // reason_phrase() must be empty for exactly the codes that status_text() calls unknown, so
        // the two functions cannot drift apart.
        EXPECT_EQ(reason_phrase(code).has_value(), found != by_code.end());
    }
}
