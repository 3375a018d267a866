#include "lib/startup_plugins.h"

namespace orr::shell {

std::string_view link_opener_script()
{
    // Registered on the window in the bubble phase, so handlers of the page's own elements have
    // had their say (defaultPrevented) by the time it looks.
    static constexpr std::string_view script = R"js((() => {
  const schemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const start = event.composedPath ? event.composedPath()[0] : event.target;
    const link = start instanceof Element ? start.closest('a[href], area[href]') : null;
    if (!link) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch (_) {
      return;
    }
    if (!schemes.has(url.protocol)) return;
    const bridge = window.__ORRIVALE_IPC__;
    if (!bridge || typeof bridge.invoke !== 'function') return;
    event.preventDefault();
    bridge.invoke('plugin:opener|open_url', { url: url.href }).catch(() => {});
  });
})();
)js";
    return script;
}

Plugin url_opener_plugin()
{
    return Plugin {"opener", [](AppHandle& handle) -> Result<void> {
        handle.app.add_web_view_setup([](platform::WebView& view) { view.add_user_script(std::string(link_opener_script())); });
        return {};
    }};
}

} // namespace orr::shell
