/*
 * Sorts the result of an upload request into accepted, conflict, refused or transient, and
 * extracts readable text from error answers. `classify` is the entry point: it checks for a send
 * failure first, then success, 409 and 401, and only then builds a reason. That reason comes from
 * decoding the body to UTF-8, parsing it as JSON and rendering its `detail` member, with the
 * status text as the substitute. Acceptance and conflict bodies skip the charset decoding and are
 * parsed from their raw bytes. No state is kept between calls.
 */
#include "orrivale-sync/service/upload_answer.h"

#include "core/ascii.h"
#include "core/json.h"
#include "core/unicode.h"
#include "orrivale-sync/json/json_reader.h"
#include "orrivale-sync/json/json_writer.h"
#include "orrivale-sync/service/errors.h"
#include "orrivale-sync/service/status_text.h"

#include <array>

namespace orrivale_sync {

namespace {

enum class Encoding { Utf8, Utf16Le, Utf16Be, Windows1252 };

// Strips spaces and tabs only. The result is a view into `text`, so it must not outlive the
// caller's bytes.
std::string_view trim_ascii(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Labels are compared after trimming and lowercasing, so " Latin1 " selects windows-1252. A bare
// "utf-16" means little-endian. An unknown label gives none, which leaves the caller on its UTF-8
// default.
std::optional<Encoding> encoding_for_label(std::string_view label)
{
    std::string name = orr::ascii_lowercase(trim_ascii(label));
    static constexpr std::array<std::string_view, 3> utf8 { "utf-8", "utf8", "unicode-1-1-utf-8" };
    static constexpr std::array<std::string_view, 7> utf16le { "utf-16le", "utf-16", "ucs-2", "unicode", "csunicode",
        "iso-10646-ucs-2", "unicodefeff" };
    static constexpr std::array<std::string_view, 2> utf16be { "utf-16be", "unicodefffe" };
    static constexpr std::array<std::string_view, 17> windows1252 { "windows-1252", "cp1252", "x-cp1252", "latin1",
        "l1", "iso-8859-1", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "iso-ir-100", "ibm819", "cp819",
        "csisolatin1", "us-ascii", "ascii", "ansi_x3.4-1968" };
    for (auto candidate : utf8)
        if (name == candidate)
            return Encoding::Utf8;
    for (auto candidate : utf16le)
        if (name == candidate)
            return Encoding::Utf16Le;
    for (auto candidate : utf16be)
        if (name == candidate)
            return Encoding::Utf16Be;
    for (auto candidate : windows1252)
        if (name == candidate)
            return Encoding::Windows1252;
    return std::nullopt;
}

// The charset parameter of a Content-Type value.
std::optional<std::string> charset_of(std::string_view content_type)
{
    // The search starts after the first semicolon, so the media type itself is never taken for a
    // parameter. The first `charset` found wins: `text/plain; Charset="UTF-8"` yields `UTF-8`,
    // with its case kept for the label lookup to fold.
    size_t semicolon = content_type.find(';');
    while (semicolon != std::string_view::npos) {
        std::string_view rest = content_type.substr(semicolon + 1);
        size_t next = rest.find(';');
        std::string_view parameter = trim_ascii(rest.substr(0, next));
        size_t equals = parameter.find('=');
        if (equals != std::string_view::npos
            && orr::ascii_lowercase(trim_ascii(parameter.substr(0, equals))) == "charset") {
            std::string_view value = trim_ascii(parameter.substr(equals + 1));
            // The length check stops a lone quotation mark from counting as both the opening and
            // the closing one, which would make `size() - 2` wrap around.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
        // `next` is relative to `rest`, which begins one past the current semicolon. In
        // "a;b=1;charset=x" the first semicolon is at 1 and `next` is 3, so the following one is
        // at 1 + 1 + 3 = 5.
        semicolon = next == std::string_view::npos ? std::string_view::npos : semicolon + 1 + next;
    }
    return std::nullopt;
}

// Combines byte pairs into 16-bit units and holds a high surrogate in `lead` until the next unit
// shows whether it is completed. The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600. Each unpaired surrogate becomes U+FFFD, so the output stays valid UTF-8.
std::string decode_utf16(std::string_view bytes, bool little_endian)
{
    std::string out;
    out.reserve(bytes.size());
    std::optional<char16_t> lead;
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        auto b0 = static_cast<unsigned char>(bytes[i]);
        auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        char16_t unit = little_endian ? static_cast<char16_t>(b0 | (b1 << 8)) : static_cast<char16_t>((b0 << 8) | b1);
        if (lead) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                orr::append_utf8(out, 0x10000 + ((static_cast<char32_t>(*lead) - 0xD800) << 10) + (unit - 0xDC00));
                lead.reset();
                continue;
            }
            // The held surrogate had no partner, but the current unit is not consumed with it. It
            // goes on to the checks below, where it may be an ordinary character or start a new
            // pair.
            orr::append_utf8(out, 0xFFFD);
            lead.reset();
        }
        if (unit >= 0xD800 && unit <= 0xDBFF)
            lead = unit;
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
            orr::append_utf8(out, 0xFFFD);
        else
            orr::append_utf8(out, unit);
    }
    // Covers input that ends inside a character: a held high surrogate, an odd last byte, or both.
    // Both together still add a single U+FFFD.
    if (lead || i < bytes.size())
        orr::append_utf8(out, 0xFFFD);
    return out;
}

std::string decode_windows1252(std::string_view bytes)
{
    // The WHATWG index for 0x80..0x9F; the other bytes map to the code point of the same value.
    static constexpr std::array<char16_t, 32> high { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };
    std::string out;
    out.reserve(bytes.size());
    // Reading the bytes as `unsigned char` keeps values from 0x80 up positive, which the
    // comparisons and the table index rely on. 0x80 becomes U+20AC through the table, while 0xE9
    // becomes U+00E9 directly.
    for (unsigned char c : bytes) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0xA0)
            orr::append_utf8(out, high[c - 0x80]);
        else
            orr::append_utf8(out, c);
    }
    return out;
}

// `keep` tells an empty string element, which is kept, from a kind that has no text form here and
// must be left out of the path along with its dot.
std::string render_loc_element(const JsonNode& element, bool& keep)
{
    keep = true;
    switch (element.kind) {
    case JsonNode::Kind::String:
        return element.text;
    case JsonNode::Kind::Unsigned:
        return std::to_string(element.unsigned_value);
    case JsonNode::Kind::Integer:
        return std::to_string(element.integer_value);
    case JsonNode::Kind::Float:
        return json_float_text(element.float_value);
    default:
        keep = false;
        return {};
    }
}

// A string is used as it is, and an array is treated as a list of validation errors.
// `[{"loc":["body","files",0],"msg":"required"}]` becomes "body.files.0: required", with further
// entries joined by "; ". Entries without a string `msg` are skipped, so an array can render as
// empty text. Any other kind is dumped as JSON.
std::string render_detail(const JsonNode& detail)
{
    if (detail.kind == JsonNode::Kind::String)
        return detail.text;
    if (detail.kind == JsonNode::Kind::Array) {
        std::string out;
        bool first = true;
        for (const auto& item : detail.items) {
            const JsonNode* msg = item.last_member("msg");
            if (!msg || msg->kind != JsonNode::Kind::String)
                continue;
            std::string location;
            if (const JsonNode* loc = item.last_member("loc"); loc && loc->kind == JsonNode::Kind::Array) {
                bool first_part = true;
                for (const auto& part : loc->items) {
                    bool keep = false;
                    std::string text = render_loc_element(part, keep);
                    if (!keep)
                        continue;
                    if (!first_part)
                        location += '.';
                    location += text;
                    first_part = false;
                }
            }
            if (!first)
                out += "; ";
            out += location + ": " + msg->text;
            first = false;
        }
        return out;
    }
    return orr::dump_json(detail.to_generic());
}

// All or nothing: both the size and the fingerprint must be present with the right kind. Otherwise
// the 409 is still reported as a conflict, just without details.
std::optional<ConflictDetail> conflict_detail(const orr::Result<std::string>& body)
{
    if (body.is_error())
        return std::nullopt;
    auto node = parse_json_strict(body.value(), generic_max_depth);
    if (node.is_error())
        return std::nullopt;
    const JsonNode* detail = node.value().last_member("detail");
    if (!detail)
        return std::nullopt;
    const JsonNode* size = detail->last_member("expected_source_size");
    const JsonNode* fingerprint = detail->last_member("expected_source_fingerprint");
    if (!size || size->kind != JsonNode::Kind::Unsigned || !fingerprint || fingerprint->kind != JsonNode::Kind::String)
        return std::nullopt;
    return ConflictDetail { size->unsigned_value, fingerprint->text };
}

} // namespace

std::string decode_answer_text(std::string_view bytes, std::string_view content_type)
{
    // A byte order mark outranks the Content-Type charset and is removed from the text. Without
    // one, the bytes are decoded from their first byte.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return orr::decode_lossy(bytes.substr(3));
    if (bytes.starts_with("\xFE\xFF"))
        return decode_utf16(bytes.substr(2), false);
    if (bytes.starts_with("\xFF\xFE"))
        return decode_utf16(bytes.substr(2), true);
    Encoding encoding = Encoding::Utf8;
    if (auto charset = charset_of(content_type)) {
        if (auto known = encoding_for_label(*charset))
            encoding = *known;
    }
    switch (encoding) {
    case Encoding::Utf16Le:
        return decode_utf16(bytes, true);
    case Encoding::Utf16Be:
        return decode_utf16(bytes, false);
    case Encoding::Windows1252:
        return decode_windows1252(bytes);
    case Encoding::Utf8:
        break;
    }
    return orr::decode_lossy(bytes);
}

// A broken body yields empty text, which does not parse as JSON, so `classify` then falls back to
// the status text.
std::string answer_text(const HttpAnswer& answer)
{
    auto body = answer.read_body();
    return body.is_ok() ? decode_answer_text(body.value(), answer.content_type) : std::string();
}

std::optional<std::string> error_reason(std::string_view body_text)
{
    auto node = parse_json_strict(body_text, generic_max_depth);
    if (node.is_error())
        return std::nullopt;
    const JsonNode* detail = node.value().last_member("detail");
    if (!detail)
        return std::nullopt;
    std::string rendered = render_detail(*detail);
    // The limit counts Unicode scalars rather than bytes, so the cut cannot split a multi-byte
    // character.
    return std::string(orr::take_scalars(rendered, reason_max_characters));
}

orr::Result<Upload> classify(orr::Result<HttpAnswer> sent)
{
    // Nothing is known about whether the service took the data, so a send failure is something to
    // retry. The whole error chain is kept as the reason.
    if (sent.is_error())
        return Upload { UploadTransient { sent.error().chain() } };
    const HttpAnswer& answer = sent.value();
    if (answer.is_success()) {
        auto body = answer.read_body();
        if (body.is_error())
            return Upload { UploadTransient { body.error().message() } };
        // A body that does not decode is replaced by a default response, so the caller sees the
        // same values as for an answer that omits the optional members.
        auto response = decode_trace_upload_response(body.value());
        return Upload { UploadAccepted { response.value_or(TraceUploadResponse {}) } };
    }
    if (answer.status == 409)
        return Upload { UploadConflict { conflict_detail(answer.read_body()) } };
    if (answer.status == 401)
        return unauthorized();

    // `value_or` steps in only when there is no `detail`; a `detail` that renders as empty text
    // leaves the reason empty.
    std::string reason = error_reason(answer_text(answer)).value_or(status_text(answer.status));
    uint16_t status = answer.status;
    // Time-outs, rate limits and server errors may pass, so they are retried: a 503 with
    // `{"detail":"busy"}` gives "503 Service Unavailable: busy". Every other status that gets this
    // far, such as 422, is a final refusal.
    if (status == 408 || status == 429 || (status >= 500 && status <= 599))
        return Upload { UploadTransient { status_text(status) + ": " + reason } };
    return Upload { UploadRefused { status, std::move(reason) } };
}

} // namespace orrivale_sync
