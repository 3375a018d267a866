/*
 * Runs transcript lines through the redactor and checks what comes back. Tables of hand-written
 * lines pin exact outputs, while seeded random tests compare the redactor with a second reading of
 * the same rules, or check properties such as the line still being JSON and a second pass changing
 * nothing. Reference recomputes the answer on nlohmann's parsed tree, and PlantedLines writes
 * lines while remembering the secrets it put in them. Tests that need only the text go through
 * redact_line, which drops the image list; those concerned with images call the extraction
 * functions themselves.
 */
#include "orrivale-sync/json/line_json.h"
#include "orrivale-sync/redact/line_walk.h"
#include "orrivale-sync/redact/redact.h"
#include "orrivale-sync/redact/trace_chunk.h"

#include "json_reference.h"
#include "secret_fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace orrivale_sync::redact;
using namespace redact_test;
using nlohmann::json;

namespace {

// JSON text of a string, as a transcript writer escapes it.
std::string json_text(const std::string& text)
{
    // dump() escapes quotes, backslashes and control characters but leaves other UTF-8 bytes as
    // they are. It throws on invalid UTF-8, so callers must pass whole sequences.
    return json(text).dump();
}

bool contains(const std::string& haystack, const std::string& needle)
{
    return haystack.find(needle) != std::string::npos;
}

std::string redact_line(const std::string& line)
{
    return extract_images_and_redact(line).text;
}

// The text with every hyphen written as a JSON \u escape.
std::string escape_dashes(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '-' ? std::string("\\u002d") : std::string(1, c);
    return out;
}

// Holds no quotes, so an expected line written with it also checks that the quotes around a
// replaced value stay where they were.
const std::string R = "[redacted]";

// Key material that no single rule catches on its own: short lines of mixed Base64.
const std::string kKeyLine1 = "MIIBOgIBAAJB";
const std::string kKeyLine2 = "AKj34GkxFhD9";

} // namespace

// Each case gives the decoded value, which json_text then escapes into the line. In the written
// line a line break is a backslash and the letter n, so a key id after it reads as if an n
// belonged to it. Only a match on the decoded text sees where the secret really starts.
TEST(JsonAwareRedaction, EscapedSecretsAreFoundAndTheLineStaysJson)
{
    const std::string blob = std::string("MIIEvQIBADANBgkqhkiG9w0B") + "AQEFAASCBKcwggSjAgEAAoIBAQ";
    const std::string key_id = aws_key_id();
    struct Case {
        std::string name;
        std::string decoded; // the string value as the user saw it
        std::vector<std::string> gone; // what must not survive
        std::vector<std::string> kept; // what must
    };
    // The two values with a NUL need explicit lengths, because a C string would end at the NUL:
    // "a", NUL, "b", a space and "token=abcdefgh" make 18 bytes, and with the 10-byte marker in
    // place of the 8-byte value the total is 20.
    const std::vector<Case> cases = {
        { "blob after a line break", "key:\n" + blob + " end", { blob }, { "key:\n[redacted] end" } },
        { "key id after a line break", "id\n" + key_id + "\n", { key_id }, { "id\n[redacted]\n" } },
        { "assignment with an escaped quote after it", "export token=abcdefgh\" x", { "abcdefgh" },
            { "export token=[redacted]\" x" } },
        { "quoted assignment inside the string", "password=\"hunter2222\"", { "hunter2222" },
            { "password=[redacted]\"" } },
        { "bearer after a tab", "\tBearer " + letters(24), { letters(24) }, { "\t[redacted]" } },
        { "token after a unicode escape", "\x01" + github_classic(), { github_classic() }, { "\x01[redacted]" } },
        { "NUL written escaped stays", std::string("a\0b token=abcdefgh", 18), { "abcdefgh" },
            { std::string("a\0b token=[redacted]", 20) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Here "type" comes before "content", but a rewritten line has its members sorted. The
        // checks below therefore look at the parsed members and not at the bytes of the line.
        std::string line = "{\"type\":\"tool_result\",\"content\":" + json_text(c.decoded) + "}\n";
        std::string out = redact_line(line);
        ASSERT_EQ(out.back(), '\n');
        // With exceptions off, a bad line gives a discarded value, so the assertion below can
        // print the output instead of the test ending in a throw.
        json parsed = json::parse(out, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << out;
        std::string content = parsed["content"].get<std::string>();
        for (const auto& g : c.gone)
            EXPECT_FALSE(contains(content, g)) << content;
        for (const auto& k : c.kept)
            EXPECT_TRUE(contains(content, k)) << content;
        EXPECT_EQ(parsed["type"], "tool_result");
    }
}

// Each way a secret used to get through, as the exact line that goes out.
TEST(JsonAwareRedaction, EveryFormOfASecretInALine)
{
    const std::string gh = github_classic();
    const std::string pw = std::string("pass") + "word=hunter2hunter2";
    const std::string pw_escaped = std::string("\\u0070ass") + "word=hunter2hunter2";
    const std::string pw_out = std::string("pass") + "word=" + R;
    const std::string begin = pem_begin();
    const std::string end = pem_end();
    // Both lines are given without their final newline, which the loop adds to each. They are
    // compared byte for byte, so spacing, member order and escapes all count.
    struct Case {
        std::string name;
        std::string line;
        std::string expected;
    };
    // A changed line is written anew with members sorted, so b, a, c, f comes back as a, b, c, f,
    // yet 1e400 and lone surrogates keep their spelling. An unchanged line keeps its order and
    // spacing. A key block may run across strings: each string it touches gets its own marker,
    // even an empty one, and text outside the boundaries stays, as in "x [redacted]" and
    // "[redacted] y".
    const std::vector<Case> cases = {
        { "the shortest string a rule changes", "[\"token=abcdefgh\",\"s\"]", "[\"token=" + R + "\",\"s\"]" },
        { "an empty object before the secret", "[{},\"" + pw + "\"]", "[{},\"" + pw_out + "\"]" },
        { "empty containers around and inside a rewritten object",
            "{\"b\":{},\"a\":[[],{}],\"c\":{\"d\":{},\"e\":\"" + pw + "\"},\"f\":{}}",
            "{\"a\":[[],{}],\"b\":{},\"c\":{\"d\":{},\"e\":\"" + pw_out + "\"},\"f\":{}}" },
        { "a repeated member: every value is redacted and both stay, in order",
            "{\"msg\":\"" + pw + "\",\"msg\":\"ok\"}", "{\"msg\":\"" + pw_out + "\",\"msg\":\"ok\"}" },
        { "a repeated member in tool-call arguments held in a string",
            "{\"input\":" + json_text("{\"cmd\":\"export TOKEN=abcdefghij\",\"cmd\":\"ls\"}") + "}",
            "{\"input\":" + json_text("{\"cmd\":\"export TOKEN=" + R + "\",\"cmd\":\"ls\"}") + "}" },
        { "a token as a member name", "{\"" + gh + "\":1}", "{\"" + R + "\":1}" },
        { "an assignment as a member name, deeper down", "{\"a\":{\"" + pw + "\":true}}",
            "{\"a\":{\"" + pw_out + "\":true}}" },
        { "members are sorted by their redacted names", "{\"z\":1,\"" + gh + "\":2}", "{\"" + R + "\":2,\"z\":1}" },
        { "a private key kept as an array of lines",
            "{\"lines\":[\"key:\",\"" + begin + "\",\"" + kKeyLine1 + "\",\"" + kKeyLine2 + "\",\"" + end
                + "\",\"after\"],\"n\":1}",
            "{\"lines\":[\"key:\",\"" + R + "\",\"" + R + "\",\"" + R + "\",\"" + R + "\",\"after\"],\"n\":1}" },
        { "a private key whose boundaries share strings with other text",
            "[\"x " + begin + "\",\"" + kKeyLine1 + "\",\"\",\"" + end + " y\"]",
            "[\"x " + R + "\",\"" + R + "\",\"" + R + "\",\"" + R + " y\"]" },
        { "a private key spread over member names and values",
            "{\"" + begin + "\":\"" + kKeyLine1 + "\",\"tail\":\"" + end + "\"}",
            "{\"" + R + "\":\"" + R + "\",\"" + R + "\":\"" + R + "\"}" },
        { "a private key across strings inside JSON text held in a string",
            "{\"out\":" + json_text("[\"" + begin + "\",\"" + kKeyLine1 + "\",\"" + end + "\"]") + "}",
            "{\"out\":" + json_text("[\"" + R + "\",\"" + R + "\",\"" + R + "\"]") + "}" },
        { "a private key whose dashes are all written as escapes",
            "[\"" + escape_dashes(begin) + "\",\"" + kKeyLine1 + "\",\"" + escape_dashes(end) + "\"]",
            "[\"" + R + "\",\"" + R + "\",\"" + R + "\"]" },
        { "a JSON string literal held in a string", "{\"t\":\"\\\"" + pw_escaped + "\\\"\"}",
            "{\"t\":\"\\\"" + pw_out + "\\\"\"}" },
        { "a JSON array held in a string", "{\"x\":" + json_text("[\"" + pw_escaped + "\"]") + "}",
            "{\"x\":" + json_text("[\"" + pw_out + "\"]") + "}" },
        { "a number beyond a double's range stays, and so does the escaped quote", "[\"password=abcdefgh\\\"x\",1e400]",
            "[\"password=" + R + "\\\"x\",1e400]" },
        { "nesting of 130 levels", std::string(129, '[') + "{\"k\":\"token=abcdefgh\"}" + std::string(129, ']'),
            std::string(129, '[') + "{\"k\":\"token=" + R + "\"}" + std::string(129, ']') },
        { "a lone surrogate escape", "{\"s\":\"\\ud800 token=abcdefgh\",\"t\":\"\\udc00\"}",
            "{\"s\":\"\\ud800 token=" + R + "\",\"t\":\"\\udc00\"}" },
        { "a line that is JSON once a raw NUL is gone", "{\"a\":\"" + pw_escaped + "\"}" + std::string(1, '\0'),
            "{\"a\":\"" + pw_out + "\"}" },
        { "a line that is JSON once the key block joined its lines",
            "{\"a\":\"x " + begin + "\n" + kKeyLine1 + "\n" + end + " y\",\"b\":\"" + pw_escaped + "\"}",
            "{\"a\":\"x " + R + " y\",\"b\":\"" + pw_out + "\"}" },
        { "an unchanged line that already reads [redacted] passes as written",
            "{\"b\": 1.0E2, \"a\":\"token=" + R + "\", \"c\":\"\\u0041\"}",
            "{\"b\": 1.0E2, \"a\":\"token=" + R + "\", \"c\":\"\\u0041\"}" },
        { "an unchanged string literal that already reads [redacted]", "{\"t\":\"\\\"password=" + R + "\\\"\"}",
            "{\"t\":\"\\\"password=" + R + "\\\"\"}" },
    };
    // Two of these inputs are not JSON at first, one for a raw NUL and one for raw line breaks
    // inside a key block. Their escaped password is found only if the text is read as JSON again
    // once the raw text has been redacted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string once = redact_line(c.line + "\n");
        EXPECT_EQ(once, c.expected + "\n");
        EXPECT_TRUE(json_reference::parse(c.expected)) << "the expected line is JSON";
        // A second pass must change nothing, so the marker itself, also after "token=" or
        // "password=", must not count as a value to redact.
        EXPECT_EQ(redact_line(once), once) << "redacting again changes it";
    }
}

TEST(JsonAwareRedaction, NestedJsonTextIsRedactedToAnyDepth)
{
    // The secret sits two levels of JSON text down: the command is in the text held by
    // "arguments", which is in the text held by "input". Reading the result back takes one parse
    // per level, which also shows that each level was escaped again correctly.
    std::string secret = github_classic();
    json inner = { { "command", "curl -H 'Authorization: x' \n" + secret } };
    json middle = { { "arguments", inner.dump() }, { "name", "bash" } };
    json outer = { { "message", { { "content", json::array({ { { "input", middle.dump() } } }) } } } };
    std::string line = outer.dump();
    std::string out = redact_line(line);
    EXPECT_FALSE(contains(out, secret));
    json parsed = json::parse(out);
    json m = json::parse(parsed["message"]["content"][0]["input"].get<std::string>());
    EXPECT_EQ(m["name"], "bash");
    json i = json::parse(m["arguments"].get<std::string>());
    EXPECT_EQ(i["command"], "curl -H 'Authorization: x' \n[redacted]");

    // Twenty levels of JSON text in strings, with the assignment at the bottom.
    std::string deep = json({ { "k", "token=abcdefgh" } }).dump();
    // Each dump() escapes the quotes and backslashes of the level below, so a quote wrapped n
    // times takes 2^n characters. With four quotes per level, twenty rounds give a line of about 8
    // MiB, nearly all backslashes.
    for (int level = 0; level < 20; ++level)
        deep = json({ { "k", deep } }).dump();
    std::string redacted_deep = redact_line(deep);
    std::string expected = json({ { "k", "token=" + R } }).dump();
    for (int level = 0; level < 20; ++level)
        expected = json({ { "k", expected } }).dump();
    EXPECT_EQ(redacted_deep, expected);
}

TEST(JsonAwareRedaction, UnchangedLinesPassByteForByte)
{
    std::vector<std::string> lines = {
        "{ \"a\" : 1 ,\"b\":\"text with \\n escapes and \\u00e9\" }",
        "{\"token\": \"abcdefghijk\"}", // a JSON key is not a name followed by a separator
        "{\"data\": {\"nested\": true}}", // a data member outside an image object
        "[1.0, 2e3, -0, \"x\", 1e400, \"\\ud800\"]",
        "{\"s\":\"" + pem_begin() + "\",\"t\":\"no end\"}", // a begin boundary alone
        "{\"a\":\"x\",\"a\":\"y\"}",
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        // The carriage return is whitespace to JSON, so the line still parses, and it must come
        // back along with the newline.
        EXPECT_EQ(redact_line(line + "\r\n"), line + "\r\n");
    }
}

TEST(JsonAwareRedaction, LinesThatAreNotJsonAreRedactedTogether)
{
    // The JSON line appears twice to separate the two stretches of other text. The key block
    // covers four raw lines and can be found only when they are searched together; a line-by-line
    // search would see a begin without an end.
    std::string json_line = "{\"a\":1}\n";
    std::string block = pem_begin() + "\nMIIB\nabcd\n" + pem_end() + "\n";
    // The length 21 keeps the raw NUL and the newline after it. The NUL is dropped from raw text,
    // which leaves the two spaces of "raw  token=" in the result. The last line has no newline,
    // and none may be added.
    std::string chunk
        = json_line + block + json_line + std::string("raw \0 token=abcdefgh\n", 21) + "{\"t\":\"secret=12345678\"}";
    EXPECT_EQ(redact_line(chunk),
        json_line + "[redacted]\n" + json_line + "raw  token=[redacted]\n{\"t\":\"secret=[redacted]\"}");
}

TEST(JsonAwareRedaction, ImagesAndSecretsInOneLine)
{
    std::string image
        = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
    std::string line = "{\"content\":[{\"type\":\"text\",\"text\":\"key " + api_key("sk")
        + "\"},{\"type\":\"image\",\"source\":"
          "{\"type\":\"base64\",\"media_type\":\"image/png\",\"data\":\""
        + image + "\"}}]}\n";
    ExtractedChunk out = extract_images_and_redact(line);
    // Must be an ASSERT, since the lines below index the first image.
    ASSERT_EQ(out.images.size(), 1u);
    EXPECT_EQ(out.images[0].data, image);
    json parsed = json::parse(out.text);
    EXPECT_EQ(parsed["content"][0]["text"], "key [redacted]");
    EXPECT_EQ(parsed["content"][1]["source"]["data"], "orrivale-trace-image://" + out.images[0].sha256);
    // The image of a line that is not JSON stays and meets the long-blob rule.
    ExtractedChunk raw = extract_images_and_redact("img data:image/png;base64," + image + "\n");
    EXPECT_TRUE(raw.images.empty());
    EXPECT_TRUE(contains(raw.text, "[redacted]"));
    // Nested 128 levels deep the image rules no longer look, but redaction still does.
    std::string deep = std::string(127, '[') + "{\"u\":\"data:image/png;base64," + image
        + "\",\"k\":\"token=abcdefgh\"}" + std::string(127, ']');
    ExtractedChunk deep_out = extract_images_and_redact(deep);
    EXPECT_TRUE(deep_out.images.empty());
    EXPECT_TRUE(contains(deep_out.text, "token=[redacted]"));
    EXPECT_TRUE(json_reference::parse(deep_out.text));
}

// The line reader takes exactly RFC 8259's grammar: it agrees with an independent reading of it,
// and accepts everything the DOM parser accepts (which refuses some valid texts, such as 1e400
// and lone surrogates).
TEST(JsonAwareRedaction, LineReaderTakesExactlyTheGrammar)
{
    // Fragments that are valid only in some company: half escapes, numbers such as 01 and 1., a
    // lone \xC3, an encoded surrogate, a code point above U+10FFFF and a byte order mark. Joining
    // up to twelve at random gives valid and broken texts alike.
    const std::vector<std::string> pieces
        = { "{", "}", "[", "]", ",", ":", "\"", "\"a\"", "\"\\u00e9\"", "\\u", "\\ud83d", "\\ude00", "\\\"", "\\x", "1",
              "-", "0", "01", ".5", "1.", "1e400", "1e-400", "-0", "2E+3", "true", "fals", "null", " ", "\t", "\n",
              "\r", "\xC3\xA9", "\xC3", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x01", "\x7F", "\xEF\xBB\xBF" };
    std::mt19937 rng(4109);
    // One tree serves all rounds, so each read must replace what the previous one left, including
    // after a refused text. The depth check at the end relies on this too.
    orrivale_sync::LineJson tree;
    for (int round = 0; round < 40000; ++round) {
        std::string text;
        int count = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < count; ++i)
            text += pieces[rng() % pieces.size()];
        SCOPED_TRACE(text);
        bool reader = orrivale_sync::read_line_json(text, tree);
        ASSERT_EQ(reader, json_reference::parse(text).has_value());
        // Checked in one direction only, because the reader accepts texts that nlohmann refuses.
        // Texts that start with a byte order mark are left out: nlohmann skips the mark, but the
        // grammar has no place for it.
        if (text.rfind("\xEF\xBB\xBF", 0) != 0 && !json::parse(text, nullptr, false).is_discarded()) {
            ASSERT_TRUE(reader);
        }
    }
    // At 100000 levels, a reader that called itself once per level could run out of stack.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_TRUE(orrivale_sync::read_line_json(deep, tree));
    EXPECT_EQ(tree.depth, 100000u);
}

namespace {

// The rules as the decided JSON-aware redaction states them, applied to nlohmann's tree of a
// line. Used on lines without repeated names, private-key boundaries or numbers whose written
// form the two writers spell differently.
struct Reference {
    // Both are handed to each image capture and carry over through the whole walk, so each line
    // needs a fresh Reference.
    std::vector<TraceImagePayload> payloads;
    ImageDigests digests;

    static std::string lower(std::string s)
    {
        // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61). The range test confines this to ASCII
        // letters and keeps the locale out of it.
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c | 0x20);
        return s;
    }

    bool text(std::string& value)
    {
        // A string that itself holds an object, an array or a string literal is redacted inside
        // and dumped again only if something changed. Its raw text is not tried afterwards, so
        // "[1,2]" simply stays. Text such as "1" parses too, but as a number, and goes on to the
        // plain rules.
        json nested = json::parse(value, nullptr, false);
        if (!nested.is_discarded() && (nested.is_structured() || nested.is_string())) {
            if (walk(nested, false)) {
                value = nested.dump();
                return true;
            }
            return false;
        }
        std::string out;
        if (redact_into(value, out, NulCharacters::Keep)) {
            value = out;
            return true;
        }
        return false;
    }

    // Changes the tree in place and returns whether anything changed, so the caller knows whether
    // to dump it or keep the original text. `images` is off inside JSON text held in strings and
    // below a "data" member that is not a string. Member names are not touched, so this suits only
    // lines whose names no rule changes.
    bool walk(json& v, bool images)
    {
        if (v.is_array()) {
            bool changed = false;
            // The |= matters: with a short-circuiting || the elements after the first changed one
            // would be skipped.
            for (auto& e : v)
                changed |= walk(e, images);
            return changed;
        }
        if (v.is_object()) {
            auto member_text = [&](const char* name) {
                auto it = v.find(name);
                return it != v.end() && it->is_string() ? lower(it->get<std::string>()) : std::string();
            };
            std::string kind = images ? member_text("type") : "";
            // "media_type" wins whenever it is present, even if it is not a string; "mimeType"
            // counts only in its absence.
            std::string media = member_text(v.contains("media_type") ? "media_type" : "mimeType");
            bool image_object = kind == "image" || (kind == "base64" && media.rfind("image/", 0) == 0);
            bool changed = false;
            // nlohmann's objects iterate in sorted name order, so images are captured in that
            // order and not as the line wrote them.
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (image_object && it.key() == "data") {
                    if (it->is_string()) {
                        // A capture that gives no reference still replaces the data, with the
                        // omitted marker, so the member counts as changed either way.
                        auto ref = capture_image(media, it->get<std::string>(), payloads, digests);
                        *it = ref ? *ref : std::string(kImageOmitted);
                        changed = true;
                    } else {
                        changed |= walk(*it, false);
                    }
                    continue;
                }
                changed |= walk(*it, images);
            }
            return changed;
        }
        if (v.is_string()) {
            std::string s = v.get<std::string>();
            // The image URL test has to come before the text rules, which could otherwise rewrite
            // the URL before it is captured.
            if (images && detail::is_image_data_url(s)) {
                v = detail::data_url_replacement(s, payloads, digests);
                return true;
            }
            if (text(s)) {
                v = s;
                return true;
            }
        }
        return false;
    }
};

} // namespace

// One run of the rules over all strings of a line, brought back string by string, gives what
// applying the rules to each string alone gives, images in the order of member names.
TEST(JsonAwareRedaction, AgreesWithRedactingEachStringOfTheParsedTree)
{
    const std::vector<std::string> values = { "\"plain\"", "\"data\"", "\"data:image/png;base64,AAAA\"", "\"DATA:x,\"",
        "\"\\u0064ata:image/gif;base64,AA==\"", "\"a\\nb\"", json_text("\n" + aws_key_id()),
        json_text("token=abcdefgh"), json_text("x\t" + api_key("sk")),
        json_text("{\"k\":\"\\n" + github_classic() + "\"}"), json_text("[1,2]"), "1", "null", "\"image\"",
        "\"base64\"", "\"image/png\"", json_text(mixed(41)), json_text(mixed(38) + "\n" + mixed(3)),
        json_text("pass\u017fword=" + letters(9)), "{}", "[]", json_text("Bearer " + letters(30) + " and " + jwt()),
        json_text("\"" + std::string("token=") + "\\u0061bcdefgh\""), "1.5", "-7", "1E2", "0.002",
        "18446744073709551615", json_text("secret: [redacted]"), json_text("x\"\n y token=abcdefgh"), "\"a\\/b\"",
        "\"\\u001F\"", "\"\\u001f \\u0007\"", "\"\\b\\f\\n\\r\\t\\\"\\\\\"" };
    // Two names that decode alike never meet in one object: nlohmann's tree would keep one.
    const std::vector<std::pair<std::string, std::string>> keys = { { "\"type\"", "type" }, { "\"data\"", "data" },
        { "\"media_type\"", "media_type" }, { "\"mimeType\"", "mimeType" }, { "\"text\"", "text" },
        { "\"d\\u0061ta\"", "data" }, { "\"z\"", "z" }, { "\"\\u00e9\"", "\xC3\xA9" } };
    std::mt19937 rng(4110);
    // A std::function, so that the lambda can call itself. Of ten draws, one gives an array, three
    // an object and six a fixed value; from depth 4 on only fixed values remain, which ends the
    // recursion.
    std::function<std::string(int)> value = [&](int depth) -> std::string {
        unsigned pick = rng() % 10;
        if (depth < 4 && pick == 0) {
            std::string out = "[";
            for (int i = 0, n = static_cast<int>(rng() % 4); i < n; ++i)
                out += (i ? "," : "") + value(depth + 1);
            return out + "]";
        }
        if (depth < 4 && pick < 4) {
            // Taking names from the front of a shuffled copy gives different entries each time.
            // Only "data" and its escaped twin decode alike, and the check on `used` skips the
            // second of them. The comma depends on used.size() and not on i.
            auto names = keys;
            std::shuffle(names.begin(), names.end(), rng);
            std::vector<std::string> used;
            std::string out = "{";
            for (int i = 0, n = static_cast<int>(rng() % 5); i < n; ++i) {
                const auto& [written, decoded] = names[static_cast<size_t>(i)];
                if (std::find(used.begin(), used.end(), decoded) != used.end())
                    continue;
                used.push_back(decoded);
                out += (used.size() > 1 ? "," : "") + written + ":" + value(depth + 1);
            }
            return out + "}";
        }
        return values[rng() % values.size()];
    };
    int rewritten = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string line = value(0);
        json parsed = json::parse(line, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << line;
        Reference reference;
        // The expected text stays the original line unless the walk reports a change. Dumping
        // every tree would normalise spellings in lines that must pass as written.
        std::string expected = line;
        if (reference.walk(parsed, true)) {
            expected = parsed.dump();
            ++rewritten;
        }
        SCOPED_TRACE(line);
        ExtractedChunk out = extract_images_and_redact(line);
        ASSERT_EQ(out.text, expected);
        ASSERT_EQ(out.images, reference.payloads);

        // Image extraction alone.
        json again = json::parse(line);
        Reference images_only;
        // The image rules without redaction: strings are replaced only when they are image URLs or
        // an image object's data, and JSON text held in strings is not opened. An image object's
        // "data" that is not a string is left as it is and not searched, while its other members
        // are.
        std::function<bool(json&, bool)> images = [&](json& v, bool look) -> bool {
            if (v.is_structured()) {
                bool changed = false;
                if (v.is_object() && look) {
                    std::string kind = v.contains("type") && v["type"].is_string() ? Reference::lower(v["type"]) : "";
                    const char* media_name = v.contains("media_type") ? "media_type" : "mimeType";
                    std::string media
                        = v.contains(media_name) && v[media_name].is_string() ? Reference::lower(v[media_name]) : "";
                    if ((kind == "image" || (kind == "base64" && media.rfind("image/", 0) == 0))
                        && v.contains("data")) {
                        for (auto it = v.begin(); it != v.end(); ++it) {
                            if (it.key() == "data") {
                                if (it->is_string()) {
                                    auto ref = capture_image(
                                        media, it->get<std::string>(), images_only.payloads, images_only.digests);
                                    *it = ref ? *ref : std::string(kImageOmitted);
                                    changed = true;
                                }
                            } else {
                                changed |= images(*it, true);
                            }
                        }
                        return changed;
                    }
                }
                for (auto& e : v)
                    changed |= images(e, look);
                return changed;
            }
            if (look && v.is_string() && detail::is_image_data_url(v.get<std::string>())) {
                v = detail::data_url_replacement(v.get<std::string>(), images_only.payloads, images_only.digests);
                return true;
            }
            return false;
        };
        std::string images_expected = images(again, true) ? again.dump() : line;
        ASSERT_EQ(extract_inline_images(line).text, images_expected);
    }
    // Guards against a test that proves nothing: if the generator stopped producing lines that
    // need a rewrite, the comparisons above would pass trivially.
    EXPECT_GT(rewritten, 5000);
}

namespace {

// Random transcript lines with secrets planted where a line can hold text: string values,
// member names, repeated members, JSON text of each kind held in strings, key blocks as arrays
// of lines; strings are written with random escapes, and some lines hold what the answer reader
// refuses (deep nesting, numbers beyond a double, lone surrogates).
class PlantedLines {
public:
    explicit PlantedLines(uint32_t seed)
        : m_rng(seed)
    {
    }

    struct Line {
        std::string text;
        std::vector<std::string> secrets; // texts that must not survive anywhere
    };

    // Starts a new line and forgets the previous one's secrets. About one line in five is marked
    // m_clean, which every place that plants a secret respects, so clean() describes the line
    // returned last. The outermost value is an object or an array.
    Line next()
    {
        m_secrets.clear();
        m_clean = m_rng() % 5 == 0;
        std::string text = value(0, static_cast<int>(pick(2)));
        return { text, m_secrets };
    }

    bool clean() const { return m_clean; }

private:
    uint32_t pick(uint32_t n) { return static_cast<uint32_t>(m_rng() % n); }

    // A secret inside some text, remembered by a part that identifies it.
    std::string secret_text()
    {
        // Only the identifying part is remembered, not the words around it, since those may stay
        // in the output. For the key block that is the body between the boundaries.
        switch (pick(5)) {
        case 0: {
            std::string token = github_classic();
            m_secrets.push_back(token);
            return "use " + token + " here";
        }
        case 1: {
            std::string key = aws_key_id();
            m_secrets.push_back(key);
            return "id\n" + key;
        }
        case 2: {
            // The sum lies between 10000000 and 99999998, so the value has eight digits after
            // "hunter" in every draw.
            std::string value = "hunter" + std::to_string(10000000 + pick(89999999));
            m_secrets.push_back(value);
            return "export PASSWORD=" + value + " && run";
        }
        case 3: {
            std::string bearer = letters(22) + std::to_string(pick(1000));
            m_secrets.push_back(bearer);
            return "Authorization: Bearer " + bearer;
        }
        default: {
            std::string body = mixed(12) + std::to_string(pick(1000));
            m_secrets.push_back(body);
            return pem_begin() + "\n" + body + "\n" + pem_end();
        }
        }
    }

    std::string benign_text()
    {
        // No entry may be something a rule changes, because lines without secrets are expected
        // back byte for byte. The marker is among them to show that it is left alone.
        static const std::vector<std::string> words = { "fix", "the build", "src/main.cpp", "ok", "é", "[redacted]",
            "a\"b", "back\\slash", "tab\there", "", "x=1", "token", "data", "type", "\xF0\x9F\x98\x80" };
        return words[pick(static_cast<uint32_t>(words.size()))];
    }

    // A string literal of `text`, some characters written as escapes.
    std::string literal(const std::string& text, bool may_end_in_a_lone_surrogate = true)
    {
        std::string out = "\"";
        // The bytes must be unsigned: as negative chars, the bytes of "é" would fall under the <
        // 0x20 test and be escaped as control characters, and std::isalpha is undefined for
        // negative values.
        for (unsigned char c : text) {
            if (c == '"' || c == '\\')
                out += std::string("\\") + static_cast<char>(c);
            else if (c < 0x20) {
                // A backslash, the u, four digits and the terminator take seven bytes.
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += c == '\n' && pick(2) ? std::string("\\n") : std::string(buffer);
            } else if (c < 0x80 && std::isalpha(c) && pick(12) == 0) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, pick(2) ? "\\u%04x" : "\\u%04X", c);
                out += buffer;
            } else if (c == '/' && pick(2)) {
                out += "\\/";
            } else {
                out += static_cast<char>(c);
            }
        }
        if (may_end_in_a_lone_surrogate && pick(30) == 0)
            out += "\\ud800";
        return out + "\"";
    }

    std::string text_value(int depth)
    {
        // The depth test below bounds the nesting: value() with a given kind ignores its own depth
        // limit, so this is where recursion through strings stops.
        if (!m_clean && pick(3) == 0)
            return literal(secret_text());
        if (depth < 6 && pick(6) == 0) {
            // JSON text held in a string: an object, an array or a string literal.
            switch (pick(3)) {
            case 0:
                return literal(value(depth + 1, 0), false);
            case 1:
                return literal(value(depth + 1, 1), false);
            default:
                return literal(literal(m_clean ? benign_text() : secret_text()), false);
            }
        }
        return literal(benign_text());
    }

    std::string name(int depth)
    {
        if (!m_clean && pick(6) == 0)
            return literal(secret_text());
        // Adding 6 puts the depth past the limit in text_value, so names hold no nested JSON text.
        // Secrets are still possible there: with the draw above, a name holds one with chance 1/6
        // + 5/6 · 1/3, or 4 in 9.
        return text_value(depth + 6);
    }

    std::string key_block()
    {
        // Neither body stands next to a boundary in its own string, so they are recognised only by
        // reading the four strings as one block. Both are remembered, so a miss in either one
        // fails the test.
        std::string body1 = mixed(10) + std::to_string(pick(100));
        std::string body2 = mixed(9) + std::to_string(pick(100));
        m_secrets.push_back(body1);
        m_secrets.push_back(body2);
        return "[" + literal("before " + pem_begin()) + "," + literal(body1) + "," + literal(body2) + ","
            + literal(pem_end() + " after") + "]";
    }

    // kind: -1 any, 0 object, 1 array
    std::string value(int depth, int kind = -1)
    {
        // Without a given kind, seven draws split into one object, one array, one deep nest and
        // four plain values. From depth 5 on the choice is fixed at 3, a scalar or a string.
        uint32_t choice = kind == 0 ? 0 : kind == 1 ? 1 : depth < 5 ? pick(7) : 3;
        if (choice == 0) {
            std::string out = "{";
            int n = static_cast<int>(pick(4));
            for (int i = 0; i < n; ++i) {
                // Kept in a variable so that a repeated member has exactly the same written name;
                // a second call would draw another one.
                std::string member_name = name(depth);
                out += (i ? "," : "") + member_name + ":" + value(depth + 1);
                if (pick(5) == 0)
                    out += "," + member_name + ":" + value(depth + 1); // repeated
            }
            return out + "}";
        }
        if (choice == 1) {
            if (!m_clean && pick(4) == 0)
                return key_block();
            std::string out = "[";
            int n = static_cast<int>(pick(4));
            for (int i = 0; i < n; ++i)
                out += std::string(i ? "," : "") + (pick(3) ? " " : "") + value(depth + 1);
            return out + "]";
        }
        if (choice == 2) {
            // One nest in eight is 130 levels deep. The value inside is asked for at depth + 5,
            // which makes it a scalar or a string and not another container.
            int levels = pick(8) == 0 ? 130 : 3;
            return std::string(static_cast<size_t>(levels), '[') + value(depth + 5)
                + std::string(static_cast<size_t>(levels), ']');
        }
        // Spellings that a trip through a double would lose: 1.50, 1E2, values out of range and
        // thirty digits.
        static const std::vector<std::string> scalars
            = { "0", "-0", "1.50", "1E2", "1e400", "-1e-400", "123456789012345678901234567890", "true", "null" };
        if (pick(3) == 0)
            return scalars[pick(static_cast<uint32_t>(scalars.size()))];
        return text_value(depth);
    }

    std::mt19937 m_rng;
    std::vector<std::string> m_secrets;
    bool m_clean = false;
};

} // namespace

TEST(JsonAwareRedaction, PlantedSecretsNeverSurviveAndLinesStayJson)
{
    PlantedLines lines(4108);
    int with_secrets = 0;
    for (int round = 0; round < 20000; ++round) {
        PlantedLines::Line line = lines.next();
        SCOPED_TRACE(line.text);
        ASSERT_TRUE(json_reference::parse(line.text)) << "the generator writes JSON";
        std::string once = redact_line(line.text + "\n");
        ASSERT_EQ(once.back(), '\n');
        std::string body = once.substr(0, once.size() - 1);
        auto parsed = json_reference::parse(body);
        ASSERT_TRUE(parsed) << "the redacted line is still JSON: " << body;
        std::vector<std::string> strings;
        json_reference::all_strings(*parsed, strings);
        for (const auto& secret : line.secrets) {
            ASSERT_FALSE(contains(body, secret)) << secret << " in " << body;
            for (const auto& s : strings)
                ASSERT_FALSE(contains(s, secret)) << secret << " in " << s;
        }
        ASSERT_EQ(redact_line(once), once) << "redacting twice differs from once";
        if (lines.clean()) {
            ASSERT_EQ(once, line.text + "\n") << "a line without secrets is passed as written";
        }
        with_secrets += line.secrets.empty() ? 0 : 1;
    }
    // At least 8001 of the 20000 lines must have carried a secret, or the searches above had too
    // little to look for.
    EXPECT_GT(with_secrets, 8000);
}

TEST(JsonAwareRedaction, RedactedLinesHoldNoMatchAnyMore)
{
    // The two bytes of é form one part, so any joining of parts is valid UTF-8 and json_text can
    // dump it. Half tokens such as "eyJ" and lone key boundaries are there to combine into
    // matches, or near matches, with their neighbours.
    const std::vector<std::string> parts
        = { "Bearer ", "token", "=", "\n", "\"", "\\", " ", aws_key_id(), api_key("pk"), mixed(20), "{", "}", "x",
              "\xC3\xA9", "eyJ", pem_begin(), pem_end(), std::string(1, '\0'), "[redacted]" };
    std::mt19937 rng(4111);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int i = 0, n = 1 + static_cast<int>(rng() % 16); i < n; ++i)
            text += parts[rng() % parts.size()];
        // Raw text, a JSON string of it, and JSON text of it held in strings.
        for (const std::string& line : { text, json_text(text),
                 "{\"a\":" + json_text(text) + ",\"b\":[" + json_text("{\"c\":" + json_text(text) + "}")
                     + "],\"d\":" + json_text("{\"e\":" + json_text("[" + json_text(text) + "]") + "}") + "}" }) {
            SCOPED_TRACE(line);
            std::string out = redact_line(line);
            ASSERT_EQ(redact_line(out), out);
            // A text with a raw line break is several lines to the redactor, so it need not remain
            // one JSON text. Within the two wrapped forms the break is escaped, so they reach this
            // check.
            if (line.find('\n') == std::string::npos && json_reference::parse(line)) {
                ASSERT_TRUE(json_reference::parse(out)) << out;
            }
        }
    }
}

// A chunk of several MiB is rewritten in runs on threads: the bytes and the image list must be
// those of one run over the whole chunk. Here most of the text is runs of non-JSON lines that a
// private key spans, so a cut anywhere but just after a JSON line splits a key block, and images
// repeat across the whole chunk, so each run meets them again.
TEST(JsonAwareRedaction, AChunkRewrittenInRunsEqualsOneRun)
{
    const std::string image_a
        = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
    const std::string image_b = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
    auto image_line = [](const std::string& data) {
        return "{\"type\":\"user\",\"message\":{\"content\":[{\"type\":\"image\",\"source\":{\"type\":\"base64\","
               "\"media_type\":\"image/png\",\"data\":\""
            + data + "\"}}]}}\n";
    };
    std::mt19937 random(3);
    std::string text;
    // Adds groups of lines until the text reaches 9 MiB. Each group has one JSON line with a
    // token, then a raw stretch holding a key block of 20 to 59 lines.
    for (size_t n = 0; text.size() < (size_t { 9 } << 20); ++n) {
        text += "{\"n\":" + std::to_string(n) + ",\"t\":\"token=abcdefgh" + std::to_string(n) + "\"}\n";
        if (n % 50 == 7)
            text += image_line(n % 100 == 7 ? image_a : image_b);
        text += "log " + std::to_string(n) + ": key follows\n" + pem_begin() + "\n";
        for (unsigned i = 0, lines = 20 + random() % 40; i < lines; ++i)
            text += (i % 2 ? kKeyLine1 : kKeyLine2) + "\n";
        text += pem_end() + "\n";
    }
    ExtractedChunk whole;
    detail::rewrite_lines(text, { true, true }, whole, 1);
    // Two entries for many image lines: repeats share one entry. Runs that each meet both images
    // must be merged down to the same two.
    ASSERT_EQ(whole.images.size(), 2u);
    EXPECT_FALSE(contains(whole.text, kKeyLine1)) << "the fixture's key blocks are redacted in one run";
    for (size_t runs : { 2, 4, 7 }) {
        SCOPED_TRACE(std::to_string(runs) + " runs");
        ExtractedChunk sliced;
        detail::rewrite_lines(text, { true, true }, sliced, runs);
        // Compared through EXPECT_TRUE because EXPECT_EQ would print both multi-megabyte texts on
        // a mismatch.
        EXPECT_TRUE(sliced.text == whole.text) << "the text differs from one run's";
        // Stops before the loop below could index past the shorter list. Comparing by position
        // also fixes the order of the images, not just their number.
        ASSERT_EQ(sliced.images.size(), whole.images.size());
        for (size_t i = 0; i < whole.images.size(); ++i)
            EXPECT_EQ(sliced.images[i].sha256, whole.images[i].sha256);
    }
}
