#include "context/app_config.h"

#include "context/build_constants.h"

namespace orr::context {

namespace {

using namespace std::string_view_literals;

constexpr std::array kWindows = {
    WindowConfig { .label = "main", .url = "index.html", .title = "Orrivale", .width = 1200, .height = 800 },
};

constexpr std::array kBundleIcons = {
    "icons/32x32.png"sv,
    "icons/128x128.png"sv,
    "icons/128x128@2x.png"sv,
    "icons/icon.icns"sv,
    "icons/icon.ico"sv,
};

constexpr AppConfig kConfig {
    .product_name = kProductName,
    .version = kVersion,
    .identifier = kIdentifier,
    .windows = kWindows,
    .dev_url = kDevUrl,
    .frontend_dist = kFrontendDist,
    .bundle_icons = kBundleIcons,
    .content_security_policy = std::nullopt,
    .file_asset_access = false,
    .tray_in_config = false,
    .macos_private_api = true,
    .global_script_api = false,
    .gtk_application_id = std::nullopt,
};

constexpr std::string_view kUpdaterEndpoint = "https://storage.orrivale.com/orrivale-releases/latest.json";

constexpr std::optional<uint64_t> parse_number(std::string_view digits)
{
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0') || digits.size() > 19)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

constexpr std::optional<SemanticVersion> parse_version(std::string_view text)
{
    auto first = text.find('.');
    if (first == std::string_view::npos)
        return std::nullopt;
    auto second = text.find('.', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    auto major = parse_number(text.substr(0, first));
    auto minor = parse_number(text.substr(first + 1, second - first - 1));
    auto patch = parse_number(text.substr(second + 1));
    if (!major || !minor || !patch)
        return std::nullopt;
    return SemanticVersion { *major, *minor, *patch };
}

// A version literal that does not parse fails the build rather than the start of the program.
static_assert(parse_version(kVersion).has_value());

} // namespace

const AppConfig& app_config()
{
    return kConfig;
}

const WindowConfig* configured_window(std::string_view label)
{
    for (const auto& window : kConfig.windows) {
        if (window.label == label)
            return &window;
    }
    return nullptr;
}

nlohmann::json plugin_settings()
{
    return {
        { "updater",
            {
                { "endpoints", nlohmann::json::array({ kUpdaterEndpoint }) },
                { "pubkey", updater_public_key() },
            } },
    };
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text)
{
    return parse_version(text);
}

PackageInfo package_info()
{
    return {
        .name = kProductName,
        .version = *parse_version(kVersion),
        .authors = "you",
        .description = "A desktop application",
        .package_name = "orrivale-v0",
    };
}

std::vector<BundleKey> bundle_keys()
{
    return {
        { "CFBundleDisplayName", kProductName },
        { "CFBundleName", kProductName },
        { "CFBundleIdentifier", kIdentifier },
        { "CFBundleShortVersionString", kVersion },
        { "CFBundleVersion", kBundleVersion },
        { "NSAppleEventsUsageDescription",
            "Orrivale Agent uses keyboard shortcuts to capture selected text from other applications." },
        { "NSMicrophoneUsageDescription", "Orrivale needs microphone access for voice input and transcription." },
        { "NSScreenCaptureUsageDescription",
            "Orrivale Agent captures your screen so it can answer questions about what you are looking at." },
        { "SUFeedURL", update_feed_url() },
        { "SUPublicEDKey", update_public_ed_key() },
    };
}

std::optional<std::string_view> bundle_value(std::string_view key)
{
    for (const auto& entry : bundle_keys()) {
        if (entry.key == key)
            return entry.value;
    }
    return std::nullopt;
}

} // namespace orr::context
