// The application context: the one immutable bundle start-up hands to the window framework.
//
// Built once, on start-up's context thread, from the asset table that start-up passes in; it
// only refers to built-in data and to that table, which both outlive the process's event loop.
#pragma once

#include <span>

#include "context/app_config.h"
#include "context/asset_table.h"
#include "context/capabilities.h"
#include "context/default_icon.h"

namespace orr::context {

struct ApplicationContext {
    const AppConfig* config;
    PackageInfo package;
    const CapabilityTable* capabilities;
    std::span<const uint8_t, kDefaultIconWidth * kDefaultIconHeight * 4> default_icon;
    const AssetTable* assets;
};

ApplicationContext make_application_context(const AssetTable& assets);

} // namespace orr::context
