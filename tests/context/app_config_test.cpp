#include <gtest/gtest.h>

#include <set>

#include "context/app_config.h"
#include "context/application_context.h"
#include "context/build_constants.h"
#include "context/default_icon.h"
#include "context/page_url.h"

using namespace orr::context;

TEST(AppConfig, ConfiguresOneMainWindowWithTheFrameworkDefaults)
{
    const AppConfig& config = app_config();
    ASSERT_EQ(config.windows.size(), 1u);
    const WindowConfig* main = configured_window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main, &config.windows[0]);
    EXPECT_EQ(main->url, "index.html");
    EXPECT_EQ(main->title, "Orrivale");
    EXPECT_EQ(main->width, 1200u);
    EXPECT_EQ(main->height, 800u);
    EXPECT_TRUE(main->resizable && main->maximizable && main->minimizable && main->closable);
    EXPECT_TRUE(main->decorated && main->shadow && main->visible && main->focused);
    EXPECT_FALSE(main->fullscreen || main->maximized || main->transparent || main->always_on_top
        || main->always_on_bottom || main->visible_on_all_workspaces);
    // The agent creates its windows at run time; they are not configured.
    EXPECT_EQ(configured_window("agent-island"), nullptr);
    EXPECT_EQ(configured_window("cursor-companion"), nullptr);
}

TEST(AppConfig, HoldsTheProductSettings)
{
    const AppConfig& config = app_config();
    EXPECT_EQ(config.product_name, "Pelloch (Orrivale)");
    EXPECT_EQ(config.version, "0.6.16");
    EXPECT_EQ(config.identifier, "com.orrivale.app");
    EXPECT_EQ(config.frontend_dist, "../frontend/dist");
    EXPECT_FALSE(config.content_security_policy.has_value());
    EXPECT_FALSE(config.file_asset_access);
    EXPECT_FALSE(config.tray_in_config);
    EXPECT_TRUE(config.macos_private_api);
    EXPECT_FALSE(config.global_script_api);
    EXPECT_FALSE(config.gtk_application_id.has_value());
    EXPECT_EQ(std::vector<std::string_view>(config.bundle_icons.begin(), config.bundle_icons.end()),
        (std::vector<std::string_view> {
            "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico" }));
}

TEST(AppConfig, EveryAddressLiteralParses)
{
    auto dev = parse_page_url(app_config().dev_url);
    ASSERT_TRUE(dev.has_value());
    EXPECT_EQ(dev->host, "localhost");
    EXPECT_EQ(dev->port, "1420");

    for (std::string_view url : { backend_base_url(), update_feed_url() }) {
        auto parsed = parse_page_url(url);
        ASSERT_TRUE(parsed.has_value()) << url;
        EXPECT_FALSE(parsed->host.empty()) << url;
    }
    EXPECT_TRUE(parse_page_url(update_feed_url())->path.ends_with("/v1/apps/com.orrivale.app/appcast.xml"));

    nlohmann::json settings = plugin_settings();
    ASSERT_EQ(settings.size(), 1u);
    const auto& endpoints = settings.at("updater").at("endpoints");
    ASSERT_EQ(endpoints.size(), 1u);
    auto endpoint = parse_page_url(endpoints[0].get<std::string>());
    ASSERT_TRUE(endpoint.has_value());
    EXPECT_EQ(endpoint->scheme, "https");
    EXPECT_EQ(endpoint->path, "/orrivale-releases/latest.json");
    EXPECT_TRUE(settings["updater"]["pubkey"].is_string());
}

TEST(AppConfig, ParsesSemanticVersions)
{
    struct Case {
        std::string_view text;
        std::optional<SemanticVersion> version;
    };
    const Case cases[] = {
        { "0.6.16", SemanticVersion { 0, 6, 16 } },
        { "10.0.1", SemanticVersion { 10, 0, 1 } },
        { "1.2", std::nullopt },
        { "1.2.3.4", std::nullopt },
        { "01.2.3", std::nullopt },
        { "1..3", std::nullopt },
        { "1.2.x", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_semantic_version(c.text), c.version) << c.text;

    PackageInfo package = package_info();
    EXPECT_EQ(package.name, "Pelloch (Orrivale)");
    EXPECT_EQ(package.version, (SemanticVersion { 0, 6, 16 }));
    EXPECT_EQ(package.authors, "you");
    EXPECT_EQ(package.package_name, "orrivale-v0");
    EXPECT_FALSE(package.description.empty());
}

TEST(AppConfig, BundleCarriesItsMetadataKeys)
{
    const std::pair<std::string_view, std::string_view> expected[] = {
        { "CFBundleDisplayName", "Pelloch (Orrivale)" },
        { "CFBundleName", "Pelloch (Orrivale)" },
        { "CFBundleIdentifier", "com.orrivale.app" },
        { "CFBundleShortVersionString", "0.6.16" },
        { "CFBundleVersion", "20261105052610" },
        { "NSAppleEventsUsageDescription",
            "Orrivale Agent uses keyboard shortcuts to capture selected text from other applications." },
        { "NSMicrophoneUsageDescription", "Orrivale needs microphone access for voice input and transcription." },
        { "NSScreenCaptureUsageDescription",
            "Orrivale Agent captures your screen so it can answer questions about what you are looking at." },
        { "SUFeedURL", update_feed_url() },
        { "SUPublicEDKey", update_public_ed_key() },
    };
    auto keys = bundle_keys();
    ASSERT_EQ(keys.size(), std::size(expected));
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].key, expected[i].first);
        EXPECT_EQ(keys[i].value, expected[i].second) << expected[i].first;
        EXPECT_EQ(bundle_value(expected[i].first), expected[i].second);
    }
    EXPECT_EQ(bundle_value("NoSuchKey"), std::nullopt);
    // The update key is the operator's: 32 bytes as Base64 when configured.
    if (!update_public_ed_key().empty()) {
        EXPECT_EQ(update_public_ed_key().size(), 44u);
    }
}

TEST(DefaultIcon, IsAnOpaqueMarkOnATransparentSquare)
{
    auto icon = default_icon_rgba();
    ASSERT_EQ(icon.size(), 4096u);
    auto alpha = [&](uint32_t x, uint32_t y) { return icon[(y * kDefaultIconWidth + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(31, 31), 0);
    EXPECT_EQ(alpha(16, 16), 0xff);
    EXPECT_EQ(alpha(16, 1), 0xff);
    // Two colours inside the mark, so it stays visible on light and dark panels.
    std::set<uint32_t> colours;
    for (size_t i = 0; i < icon.size(); i += 4) {
        if (icon[i + 3] == 0xff)
            colours.insert(uint32_t(icon[i]) << 16 | uint32_t(icon[i + 1]) << 8 | icon[i + 2]);
    }
    EXPECT_EQ(colours.size(), 2u);
}

TEST(ApplicationContext, BundlesTheBuiltInDataWithTheGivenAssets)
{
    AssetTable assets;
    ApplicationContext context = make_application_context(assets);
    EXPECT_EQ(context.config, &app_config());
    EXPECT_EQ(context.capabilities, &builtin_capabilities());
    EXPECT_EQ(context.assets, &assets);
    EXPECT_EQ(context.default_icon.data(), default_icon_rgba().data());
    EXPECT_EQ(context.package.version, (SemanticVersion { 0, 6, 16 }));
}
