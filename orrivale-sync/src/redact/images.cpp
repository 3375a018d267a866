#include "orrivale-sync/src/redact/images.h"

#include "core/encoding.h"
#include "orrivale-sync/src/redact/line_walk.h"
#include "orrivale-sync/src/redact/redact.h"
#include "orrivale-sync/src/redact/trace_chunk.h"


namespace orrivale_sync::redact {

namespace {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c | 0x20);
    }
    return out;
}

bool starts_with_image_type(std::string_view media) { return media.size() >= 6 && media.substr(0, 6) == "image/"; }

// The decoded length of a canonically padded text, known before anything is decoded.
std::optional<uint64_t> base64_decoded_length(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    uint64_t length = text.size() / 4 * 3;
    if (!text.empty() && text.back() == '=')
        --length;
    if (text.size() >= 2 && text[text.size() - 2] == '=')
        --length;
    return length;
}

// The data-URL rule for one string value: the replacement text, or none to leave it.
std::optional<std::string> data_url_replacement(const std::string& value, detail::ImageSink& sink) {
    size_t comma = value.find(',');
    if (comma == std::string::npos)
        return std::nullopt;
    std::string header = ascii_lower(std::string_view(value).substr(0, comma));
    if (header.rfind("data:", 0) != 0)
        return std::nullopt;
    size_t semicolon = header.find(';', 5);
    std::string_view media = std::string_view(header).substr(5, semicolon == std::string::npos ? std::string::npos : semicolon - 5);
    if (!starts_with_image_type(media) || header.find(";base64") == std::string::npos)
        return std::nullopt;
    std::optional<std::string> reference;
    if (supported_image_media_type(media))
        reference = capture_image(media, std::string_view(value).substr(comma + 1), sink.payloads, sink.digests);
    return reference ? *reference : std::string(kImageOmitted);
}

std::string member_text_lower(const nlohmann::json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return {};
    return ascii_lower(it->get_ref<const std::string&>());
}

bool walk_object(nlohmann::json& object, detail::ImageSink& sink, detail::WalkMode mode) {
    bool image_object = false;
    std::string media;
    if (mode.images) {
        std::string kind = member_text_lower(object, "type");
        // A present media_type decides, whatever its kind; mimeType is only its stand-in.
        media = member_text_lower(object, object.contains("media_type") ? "media_type" : "mimeType");
        image_object = kind == "image" || (kind == "base64" && starts_with_image_type(media));
    }
    bool replaced = false;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (image_object && it.key() == "data") {
            nlohmann::json& data = it.value();
            if (data.is_string()) {
                auto reference = capture_image(media, data.get_ref<const std::string&>(), sink.payloads, sink.digests);
                data = reference ? *reference : std::string(kImageOmitted);
                replaced = true;
            } else if (mode.redact) {
                // Not an image to take, but still text bound for the service.
                replaced |= detail::walk_value(data, sink, {false, true});
            }
            continue;
        }
        replaced |= detail::walk_value(it.value(), sink, mode);
    }
    return replaced;
}

} // namespace

namespace detail {

bool walk_value(nlohmann::json& value, ImageSink& sink, WalkMode mode) {
    switch (value.type()) {
    case nlohmann::json::value_t::array: {
        bool replaced = false;
        for (auto& element : value)
            replaced |= walk_value(element, sink, mode);
        return replaced;
    }
    case nlohmann::json::value_t::object:
        return walk_object(value, sink, mode);
    case nlohmann::json::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        if (mode.images) {
            if (auto replacement = data_url_replacement(text, sink)) {
                value = std::move(*replacement);
                return true;
            }
        }
        if (mode.redact) {
            if (auto redacted = redact_json_string(text)) {
                value = std::move(*redacted);
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

bool dump_compact(const nlohmann::json& value, std::string& out) {
    try {
        out = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace detail

std::optional<std::string> supported_image_media_type(std::string_view media_type) {
    std::string lower = ascii_lower(media_type);
    if (lower == "image/png" || lower == "image/gif" || lower == "image/jpeg" || lower == "image/webp"
        || lower == "image/avif")
        return lower;
    return std::nullopt;
}

std::optional<std::string> capture_image(std::string_view media_type, std::string_view base64,
    std::vector<TraceImagePayload>& payloads, ImageDigests& digests) {
    auto media = supported_image_media_type(media_type);
    if (!media)
        return std::nullopt;
    // The length decides the size before any byte is decoded.
    auto length = base64_decoded_length(base64);
    if (!length || *length > kMaxImageBytes)
        return std::nullopt;
    auto decoded = orr::base64_decode_strict(base64);
    if (decoded.is_error())
        return std::nullopt;
    std::optional<std::string> digest = sha256_hex(decoded.value());
    if (digests.insert(*digest).second)
        payloads.push_back({*digest, *media, std::string(base64)});
    return std::string(kImageReferencePrefix) + *digest;
}

bool extract_inline_image_value(nlohmann::json& value, std::vector<TraceImagePayload>& payloads, ImageDigests& digests) {
    detail::ImageSink sink{payloads, digests};
    return detail::walk_value(value, sink, {true, false});
}

ExtractedChunk extract_inline_images(std::string_view text) { return detail::rewrite_lines(text, {true, false}); }

std::vector<TraceImageRef> image_refs(const std::vector<TraceImagePayload>& payloads) {
    std::vector<TraceImageRef> refs;
    refs.reserve(payloads.size());
    for (const auto& payload : payloads)
        refs.push_back({payload.sha256, payload.media_type});
    return refs;
}

} // namespace orrivale_sync::redact
