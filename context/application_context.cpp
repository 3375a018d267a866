#include "context/application_context.h"

namespace orr::context {

ApplicationContext make_application_context(const AssetTable& assets)
{
    return {
        .config = &app_config(),
        .package = package_info(),
        .capabilities = &builtin_capabilities(),
        .default_icon = default_icon_rgba(),
        .assets = &assets,
    };
}

} // namespace orr::context
