/*
 * Recognizes inline images, checks them and replaces them with references built from their digest.
 * A data URL is split into media type and Base64 text and goes through the same capture step that
 * takes images given as separate type and data. That step appends to the caller's payload list and
 * digest set, which belong together: a digest already in the set adds no payload.
 */
#include "orrivale-sync/redact/images.h"

#include "core/ascii.h"
#include "core/encoding.h"
#include "orrivale-sync/redact/line_walk.h"
#include "orrivale-sync/redact/redact.h"

namespace orrivale_sync::redact {

namespace {

bool starts_with_image_type(std::string_view media)
{
    return media.size() >= 6 && media.substr(0, 6) == "image/";
}

// The decoded length of a canonically padded text, known before anything is decoded.
std::optional<uint64_t> base64_decoded_length(std::string_view text)
{
    // Uses only size and padding; the characters themselves are checked by the strict decoder
    // later.
    if (text.size() % 4 != 0)
        return std::nullopt;
    uint64_t length = text.size() / 4 * 3;
    if (!text.empty() && text.back() == '=')
        --length;
    if (text.size() >= 2 && text[text.size() - 2] == '=')
        --length;
    return length;
}

// The type is owned because it comes from a lowered copy of the header. The Base64 part is a view
// into the caller's value and must not outlive it.
struct DataUrl {
    std::string media; // lower case
    std::string_view base64; // everything after the first comma
};

// "data:image/PNG;base64,AAAA" gives "image/png" and "AAAA". Only the part before the first comma
// is lowered, since case carries meaning in Base64.
std::optional<DataUrl> parse_image_data_url(std::string_view value)
{
    size_t comma = value.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    std::string header = orr::ascii_lowercase(value.substr(0, comma));
    if (header.rfind("data:", 0) != 0)
        return std::nullopt;
    // The search starts after the five characters of "data:"; without a semicolon the media type
    // would run to the end of the header.
    size_t semicolon = header.find(';', 5);
    std::string_view media
        = std::string_view(header).substr(5, semicolon == std::string::npos ? std::string::npos : semicolon - 5);
    if (!starts_with_image_type(media) || header.find(";base64") == std::string::npos)
        return std::nullopt;
    return DataUrl { std::string(media), value.substr(comma + 1) };
}

} // namespace

namespace detail {

// Tests the form only. An image type that cannot be captured, such as image/svg+xml, still counts
// as an image URL.
bool is_image_data_url(std::string_view value)
{
    return parse_image_data_url(value).has_value();
}

// A value that parses but has an unsupported type, bad Base64 or too many bytes becomes the
// omitted marker, so its data does not stay in the text.
std::string data_url_replacement(
    std::string_view value, std::vector<TraceImagePayload>& payloads, ImageDigests& digests)
{
    std::optional<std::string> reference;
    if (auto url = parse_image_data_url(value))
        reference = capture_image(url->media, url->base64, payloads, digests);
    return reference ? *reference : std::string(kImageOmitted);
}

} // namespace detail

// Compares the whole string, so a type with parameters or a spelling such as image/jpg is not
// taken.
std::optional<std::string> supported_image_media_type(std::string_view media_type)
{
    std::string lower = orr::ascii_lowercase(media_type);
    if (lower == "image/png" || lower == "image/gif" || lower == "image/jpeg" || lower == "image/webp"
        || lower == "image/avif")
        return lower;
    return std::nullopt;
}

std::optional<std::string> capture_image(std::string_view media_type, std::string_view base64,
    std::vector<TraceImagePayload>& payloads, ImageDigests& digests)
{
    auto media = supported_image_media_type(media_type);
    if (!media)
        return std::nullopt;
    // The length decides the size before any byte is decoded.
    auto length = base64_decoded_length(base64);
    // The limit is on decoded bytes: 26,666,668 characters give 20,000,001 and are refused, but
    // with one "=" they give 20,000,000 and pass.
    if (!length || *length > kMaxImageBytes)
        return std::nullopt;
    auto decoded = orr::base64_decode_strict(base64);
    if (decoded.is_error())
        return std::nullopt;
    std::string digest = orr::sha256_hex(decoded.value());
    // A repeated image still gets its reference below, but the payload keeps the type and text of
    // its first occurrence.
    if (digests.insert(digest).second)
        payloads.push_back({ digest, *media, std::string(base64) });
    return std::string(kImageReferencePrefix) + digest;
}

ExtractedChunk extract_inline_images(std::string_view text)
{
    return detail::rewrite_lines(text, { true, false });
}

std::vector<TraceImageRef> image_refs(const std::vector<TraceImagePayload>& payloads)
{
    std::vector<TraceImageRef> refs;
    refs.reserve(payloads.size());
    for (const auto& payload : payloads)
        refs.push_back({ payload.sha256, payload.media_type });
    return refs;
}

} // namespace orrivale_sync::redact
