/*
 * Opens a page's link outside the page through a loop of two halves: a script added to web views
 * catches clicks and calls `open_url` over the bridge, and the command checks the URL and asks the
 * platform services to launch it. The scope check in the command applies to every caller, whether
 * the call came from the script or straight from page code.
 */
#include "lib/plugins/opener/opener_plugin.h"

#include "context/capabilities.h"
#include "platform/api/app.h"
#include "platform/api/bridge_services.h"
#include "platform/api/webview.h"

namespace orr {

void opener_plugin_command(PluginRequest& request, platform::BridgeServices& services)
{
    if (request.command != "open_url") {
        request.reply.reject(plugin_not_available_text(request));
        return;
    }
    auto url = plugin_argument<std::string>(request, "url");
    // The decoding error is moved into a Result<void> because this command has no value to answer;
    // success is plain null.
    if (url.is_error())
        return answer_plugin(request, Result<void>(url.release_error()));
    // `with` (a program chosen by the page) is deliberately not read.
    if (!context::opener_scope_allows(url.value()))
        return answer_plugin(request, Result<void>(Error("Not allowed to open url " + url.value())));
    // The launch result arrives through a callback, so the reply handle is copied instead of
    // referring to `request`.
    ReplyHandle reply = request.reply;
    services.open_url(url.value(), [reply](Result<void> launched) {
        if (launched.is_error())
            reply.reject(launched.error().message());
        else
            reply.resolve(nullptr);
    });
}

// The script cancels the click only after the scheme and the bridge have been checked, so a link
// it can't hand over keeps its normal behaviour. A rejected `open_url` is swallowed, and the click
// then has no visible effect. Taking the first entry of the composed path finds the element really
// clicked inside an open shadow tree, where `target` would name the host.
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

void add_link_opener(platform::App& app)
{
    // The setup captures nothing and gives each view its own copy of the script text.
    app.add_web_view_setup([](platform::WebView& view) { view.add_user_script(std::string(link_opener_script())); });
}

} // namespace orr
