#include "orrivale-sync/src/redact/json_scan.h"
#include "orrivale-sync/src/redact/line_walk.h"
#include "orrivale-sync/src/redact/redact.h"
#include "orrivale-sync/src/redact/trace_chunk.h"

#include "secret_fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace orrivale_sync::redact;
using namespace redact_test;
using nlohmann::json;

namespace {

// JSON text of a string, as a transcript writer escapes it.
std::string json_text(const std::string& text) { return json(text).dump(); }

// Every string value of a parsed value; JSON text held in a string counts by its own strings.
void collect_strings(const json& value, std::vector<std::string>& out) {
    if (value.is_string()) {
        json nested = json::parse(value.get<std::string>(), nullptr, false);
        if (!nested.is_discarded() && (nested.is_object() || nested.is_array()))
            collect_strings(nested, out);
        else
            out.push_back(value.get<std::string>());
    } else if (value.is_structured()) {
        for (const auto& element : value)
            collect_strings(element, out);
    }
}

bool contains(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

} // namespace

TEST(JsonAwareRedaction, EscapedSecretsAreFoundAndTheLineStaysJson) {
    const std::string blob = std::string("MIIEvQIBADANBgkqhkiG9w0B") + "AQEFAASCBKcwggSjAgEAAoIBAQ";
    const std::string key_id = aws_key_id();
    struct Case {
        std::string name;
        std::string decoded;           // the string value as the user saw it
        std::vector<std::string> gone;  // what must not survive
        std::vector<std::string> kept;  // what must
    };
    const std::vector<Case> cases = {
        {"blob after a line break", "key:\n" + blob + " end", {blob}, {"key:\n[redacted] end"}},
        {"key id after a line break", "id\n" + key_id + "\n", {key_id}, {"id\n[redacted]\n"}},
        {"assignment with an escaped quote after it", "export token=abcdefgh\" x", {"abcdefgh"}, {"export token=[redacted]\" x"}},
        {"quoted assignment inside the string", "password=\"hunter2222\"", {"hunter2222"}, {"password=[redacted]\""}},
        {"bearer after a tab", "\tBearer " + letters(24), {letters(24)}, {"\t[redacted]"}},
        {"token after a unicode escape", "\x01" + github_classic(), {github_classic()}, {"\x01[redacted]"}},
        {"NUL written escaped stays", std::string("a\0b token=abcdefgh", 18), {"abcdefgh"}, {std::string("a\0b token=[redacted]", 20)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = "{\"type\":\"tool_result\",\"content\":" + json_text(c.decoded) + "}\n";
        ExtractedChunk out = extract_images_and_redact(line);
        ASSERT_EQ(out.text.back(), '\n');
        json parsed = json::parse(out.text, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << out.text;
        std::string content = parsed["content"].get<std::string>();
        for (const auto& g : c.gone)
            EXPECT_FALSE(contains(content, g)) << content;
        for (const auto& k : c.kept)
            EXPECT_TRUE(contains(content, k)) << content;
        EXPECT_EQ(parsed["type"], "tool_result");
    }
}

TEST(JsonAwareRedaction, NestedJsonTextIsRedactedToAnyDepth) {
    std::string secret = github_classic();
    json inner = {{"command", "curl -H 'Authorization: x' \n" + secret}};
    json middle = {{"arguments", inner.dump()}, {"name", "bash"}};
    json outer = {{"message", {{"content", json::array({{{"input", middle.dump()}}})}}}};
    std::string line = outer.dump();
    ExtractedChunk out = extract_images_and_redact(line);
    EXPECT_FALSE(contains(out.text, secret));
    json parsed = json::parse(out.text);
    json m = json::parse(parsed["message"]["content"][0]["input"].get<std::string>());
    EXPECT_EQ(m["name"], "bash");
    json i = json::parse(m["arguments"].get<std::string>());
    EXPECT_EQ(i["command"], "curl -H 'Authorization: x' \n[redacted]");
}

TEST(JsonAwareRedaction, UnchangedLinesPassByteForByte) {
    std::vector<std::string> lines = {
        "{ \"a\" : 1 ,\"b\":\"text with \\n escapes and \\u00e9\" }",
        "{\"token\": \"abcdefghijk\"}",           // a JSON key is not a name followed by a separator
        "{\"token=abcdefgh\": 1}",                 // member names are not redacted
        "{\"data\": {\"nested\": true}}",           // a data member outside an image object
        "[1.0, 2e3, -0, \"x\"]",
        "{\"s\":\"" + pem_begin() + "\",\"e\":\"" + pem_end() + "\"}",  // a block only across two strings
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(extract_images_and_redact(line + "\r\n").text, line + "\r\n");
    }
}

TEST(JsonAwareRedaction, LinesThatAreNotJsonAreRedactedTogether) {
    std::string json_line = "{\"a\":1}\n";
    std::string block = pem_begin() + "\nMIIB\nabcd\n" + pem_end() + "\n";
    std::string chunk = json_line + block + json_line + std::string("raw \0 token=abcdefgh\n", 21) + "{\"t\":\"secret=12345678\"}";
    ExtractedChunk out = extract_images_and_redact(chunk);
    EXPECT_EQ(out.text, json_line + "[redacted]\n" + json_line + "raw  token=[redacted]\n{\"t\":\"secret=[redacted]\"}");
}

TEST(JsonAwareRedaction, ImagesAndSecretsInOneLine) {
    std::string image = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
    std::string line = "{\"content\":[{\"type\":\"text\",\"text\":\"key " + api_key("sk") + "\"},{\"type\":\"image\",\"source\":"
        "{\"type\":\"base64\",\"media_type\":\"image/png\",\"data\":\"" + image + "\"}}]}\n";
    ExtractedChunk out = extract_images_and_redact(line);
    ASSERT_EQ(out.images.size(), 1u);
    EXPECT_EQ(out.images[0].data, image);
    json parsed = json::parse(out.text);
    EXPECT_EQ(parsed["content"][0]["text"], "key [redacted]");
    EXPECT_EQ(parsed["content"][1]["source"]["data"], "orrivale-trace-image://" + out.images[0].sha256);
    // The image of a line that is not JSON stays and meets the long-blob rule.
    ExtractedChunk raw = extract_images_and_redact("img data:image/png;base64," + image + "\n");
    EXPECT_TRUE(raw.images.empty());
    EXPECT_TRUE(contains(raw.text, "[redacted]"));
}

// The validator in front of the parser: same verdict as the parser on texts near the edges.
TEST(JsonAwareRedaction, ValidatorAgreesWithTheParser) {
    const std::vector<std::string> pieces = {"{", "}", "[", "]", ",", ":", "\"", "\"a\"", "\"\\u00e9\"", "\\u", "\\ud83d",
        "\\ude00", "\\\"", "\\x", "1", "-", "0", "01", ".5", "1.", "1e400", "1e-400", "-0", "2E+3", "true", "fals", "null",
        " ", "\t", "\n", "\r", "\xC3\xA9", "\xC3", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x01", "\x7F", "\xEF\xBB\xBF"};
    std::mt19937 rng(4109);
    for (int round = 0; round < 40000; ++round) {
        std::string text;
        int count = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < count; ++i)
            text += pieces[rng() % pieces.size()];
        bool parser = !json::parse(text, nullptr, false).is_discarded();
        // The parser skips a leading byte order mark; a transcript line with one is not JSON here.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0)
            parser = false;
        SCOPED_TRACE(text);
        ASSERT_EQ(scan_json(text, nullptr), parser);
    }
}

// The tree built while validating is the parser's tree: same kinds (an integer stays signed or
// unsigned as the parser reads it), same values, the last of two equal member names kept.
TEST(JsonAwareRedaction, TreeBuilderAgreesWithTheParser) {
    const std::vector<std::string> scalars = {"0", "-0", "7", "-7", "1.50", "1E2", "2e-3", "-0.0", "1e-400", "1e308",
        "18446744073709551615", "18446744073709551616", "9223372036854775807", "-9223372036854775808",
        "-9223372036854775809", "123456789012345678901234567890", "true", "false", "null", "\"\"", "\"plain\"",
        "\"\\u00e9\\n\\t\\\"\\\\\\/\"", "\"\\ud83d\\ude00x\"", "\"\xC3\xA9\"", "\"" + std::string(300, 'Q') + "\""};
    const std::vector<std::string> keys = {"\"a\"", "\"b\"", "\"\\u0061\"", "\"data\"", "\"\""};
    std::mt19937 rng(4112);
    std::function<std::string(int)> value = [&](int depth) -> std::string {
        unsigned pick = rng() % 8;
        std::string gap = rng() % 4 == 0 ? " \t" : "";
        if (depth < 4 && pick == 0) {
            std::string out = "[" + gap;
            for (int i = 0, n = static_cast<int>(rng() % 4); i < n; ++i)
                out += (i ? "," : "") + gap + value(depth + 1) + gap;
            return out + "]";
        }
        if (depth < 4 && pick < 3) {
            std::string out = "{" + gap;
            for (int i = 0, n = static_cast<int>(rng() % 5); i < n; ++i)
                out += (i ? "," : "") + keys[rng() % keys.size()] + gap + ":" + value(depth + 1);
            return out + gap + "}";
        }
        return scalars[rng() % scalars.size()];
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text = value(0);
        SCOPED_TRACE(text);
        json expected = json::parse(text);
        json built;
        ASSERT_TRUE(parse_json_text(text, built));
        ASSERT_EQ(built, expected);
        ASSERT_EQ(built.dump(), expected.dump());
        std::function<void(const json&, const json&)> same_kinds = [&](const json& a, const json& b) {
            ASSERT_EQ(a.type(), b.type());
            if (a.is_structured()) {
                auto ia = a.begin();
                for (auto ib = b.begin(); ib != b.end(); ++ia, ++ib)
                    same_kinds(*ia, *ib);
            }
        };
        same_kinds(built, expected);
    }
    json unused;
    EXPECT_FALSE(parse_json_text("{\"a\":1e400}", unused));
    EXPECT_FALSE(parse_json_text("[1,]", unused));
}

// The filter that keeps lines from the parser is exact: for random lines, the result equals that
// of parsing every line.
TEST(JsonAwareRedaction, FilterNeverPassesALineTheWalkWouldChange) {
    const std::vector<std::string> values = {"\"plain\"", "\"data\"", "\"data:image/png;base64,AAAA\"", "\"DATA:x,\"",
        "\"\\u0064ata:image/gif;base64,AA==\"", "\"a\\nb\"", json_text("\n" + aws_key_id()), json_text("token=abcdefgh"),
        json_text("x\t" + api_key("sk")), json_text("{\"k\":\"\\n" + github_classic() + "\"}"), json_text("[1,2]"), "1", "null",
        "\"image\"", "\"base64\"", "\"image/png\"", json_text(mixed(41)), json_text(mixed(38) + "\n" + mixed(3)),
        json_text("pass\u017fword=" + letters(9)), "{}", "[]"};
    const std::vector<std::string> keys = {"\"type\"", "\"data\"", "\"media_type\"", "\"mimeType\"", "\"text\"", "\"d\\u0061ta\""};
    std::mt19937 rng(4110);
    std::function<std::string(int)> value = [&](int depth) -> std::string {
        unsigned pick = rng() % 10;
        if (depth < 3 && pick == 0) {
            std::string out = "[";
            for (int i = 0, n = static_cast<int>(rng() % 3); i < n; ++i)
                out += (i ? "," : "") + value(depth + 1);
            return out + "]";
        }
        if (depth < 3 && pick < 4) {
            std::string out = "{";
            for (int i = 0, n = static_cast<int>(rng() % 4); i < n; ++i)
                out += (i ? "," : "") + keys[rng() % keys.size()] + ":" + value(depth + 1);
            return out + "}";
        }
        return values[rng() % values.size()];
    };
    int rewritten = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string line = value(0);
        if (rng() % 8 == 0)
            line += " x";  // sometimes not JSON at all
        std::string expected;
        json parsed = json::parse(line, nullptr, false);
        if (parsed.is_discarded()) {
            expected = redact_text(line);
        } else {
            std::vector<TraceImagePayload> payloads;
            ImageDigests digests;
            detail::ImageSink sink{payloads, digests};
            expected = line;
            if (detail::walk_value(parsed, sink, {true, true})) {
                detail::dump_compact(parsed, expected);
                ++rewritten;
            }
        }
        SCOPED_TRACE(line);
        ASSERT_EQ(extract_images_and_redact(line).text, expected);

        // Image extraction alone, against parsing every line.
        std::string images_only = line;
        json again = json::parse(line, nullptr, false);
        if (!again.is_discarded()) {
            std::vector<TraceImagePayload> payloads;
            ImageDigests digests;
            if (extract_inline_image_value(again, payloads, digests))
                detail::dump_compact(again, images_only);
        }
        ASSERT_EQ(extract_inline_images(line).text, images_only);
    }
    EXPECT_GT(rewritten, 2000);
}

TEST(JsonAwareRedaction, RedactedLinesHoldNoMatchAnyMore) {
    const std::vector<std::string> parts = {"Bearer ", "token", "=", "\n", "\"", "\\", " ", aws_key_id(), api_key("pk"),
        mixed(20), "{", "}", "x", "\xC3\xA9", "eyJ", pem_begin(), pem_end()};
    std::mt19937 rng(4111);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int i = 0, n = 1 + static_cast<int>(rng() % 16); i < n; ++i)
            text += parts[rng() % parts.size()];
        // JSON text in a string, and JSON text in a string of JSON text in a string.
        std::string line = "{\"a\":" + json_text(text) + ",\"b\":[" + json_text("{\"c\":" + json_text(text) + "}") + "],\"d\":"
            + json_text("{\"e\":" + json_text("[" + json_text(text) + "]") + "}") + "}";
        std::string out = extract_images_and_redact(line).text;
        json parsed = json::parse(out, nullptr, false);
        SCOPED_TRACE(line);
        ASSERT_FALSE(parsed.is_discarded()) << out;
        std::vector<std::string> strings;
        collect_strings(parsed, strings);
        for (const auto& s : strings) {
            std::string again;
            ASSERT_FALSE(redact_into(s, again, NulCharacters::Keep) && again != s) << s;
        }
        ASSERT_EQ(extract_images_and_redact(out).text, out);
    }
}
