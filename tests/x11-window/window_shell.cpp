// A test shell, not the product: the real start-up, the GTK back-end and the fixture web root,
// with one probe step in place of the product's set-up steps. It prints one line per finding,
// "RESULT <name> <json>", on standard output and ends itself; the x11 tests read those lines.
//
// ORR_SHELL_SCENARIO picks what the probe does:
//   page     report the main window and what its page sees of the application's scheme;
//   storage  write localStorage in "main", read it in a second window, restart the process
//            through the application's restart, and read it again in the new process
//            (ORR_SHELL_DIR holds the marker that tells the two processes apart);
//   links    click links of every kind in the main page and report which ones the URL opener's
//            script took over (a stand-in bridge records the opener calls).
#include "context/application_context.h"
#include "lib/shell/app_options.h"
#include "lib/shell/startup.h"
#include "lib/shell/startup_plugins.h"
#include "orr_fixture_assets.h"
#include "platform/linux/gtk_app.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using namespace orr;
using namespace orr::shell;

namespace {

// The injected scripts post to window.webkit.messageHandlers.probe, so this name and theirs have
// to change together. With a mismatch no result would arrive and the run would end only through
// the watchdog in main.
constexpr const char* probe_handler = "probe";

// Keep `name` free of spaces and `json` on one line: the tests split the output at newlines and
// take the name up to the first space after "RESULT ". The flush matters because standard output
// is a pipe there and would otherwise hold lines back, and the watchdog leaves by _exit, which
// drops buffered output.
void report(const std::string& name, const std::string& json)
{
    std::string line = "RESULT " + name + " " + json + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// An unset variable reads as the empty string, so a run without ORR_SHELL_SCENARIO falls through
// to the page scenario.
std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Runs once, after the page of `window` finished loading.
void when_loaded(platform::Window& window, std::function<void(platform::WebView&)> then)
{
    auto* view = window.web_view();
    // The flag lives on the heap so that copies of the callback share it. A reload or later
    // navigation then finds it set and does not start the probe again.
    auto fired = std::make_shared<bool>(false);
    view->on_load_finished([view, fired, then = std::move(then)](const std::string&) {
        if (*fired)
            return;
        *fired = true;
        then(*view);
    });
}

// The work is asynchronous, so the result comes back through the message handler, and the closing
// 0 gives the evaluation a plain number instead of a promise. A failed step posts an object with
// `error`, which gives the test a reason rather than a timeout. missingBytes re-encodes the
// decoded text as UTF-8 to check it against the content-length header. missingModuleFails is true
// when the module request is refused, as browsers do for a module answered with an HTML type.
const char* page_probe = R"js(
(async () => {
  const r = {};
  r.title = document.title;
  r.module = document.documentElement.dataset.fixtureMain || null;
  r.origin = location.origin;
  r.secure = isSecureContext;
  r.innerWidth = window.innerWidth;
  r.innerHeight = window.innerHeight;
  const missing = await fetch('/assets/missing.js');
  r.missingStatus = missing.status;
  r.missingType = missing.headers.get('content-type');
  const missingText = await missing.text();
  r.missingLength = Number(missing.headers.get('content-length'));
  r.missingBytes = new TextEncoder().encode(missingText).length;
  r.missingIsIndex = missingText.includes('<title>Orrivale</title>');
  const kit = await fetch('/vendor/orrivale-kit/kit.js');
  r.kitType = kit.headers.get('content-type');
  r.kitAllowOrigin = kit.headers.get('access-control-allow-origin');
  const main = await fetch('/assets/main-TEST.js');
  r.mainAllowOrigin = main.headers.get('access-control-allow-origin');
  r.missingModuleFails = await new Promise((resolve) => {
    const s = document.createElement('script');
    s.type = 'module';
    s.src = '/assets/missing-module.js';
    s.onerror = () => resolve(true);
    s.onload = () => resolve(false);
    document.head.appendChild(s);
  });
  return r;
})().then(
  (r) => window.webkit.messageHandlers.probe.postMessage(JSON.stringify(r)),
  (e) => window.webkit.messageHandlers.probe.postMessage(JSON.stringify({ error: String(e) })));
0
)js";

// A key that was never stored yields {"value":null}, so lost data is reported as a result and not
// as silence.
const char* read_storage = R"js(
window.webkit.messageHandlers.probe.postMessage(JSON.stringify({ value: localStorage.getItem('orr.test.shared') }));
0
)js";

// The real bridge is the dispatcher's; this one only records what the page asks it to do.
const char* recording_bridge = R"js(
window.__opened = [];
window.__ORRIVALE_IPC__ = Object.freeze({
  invoke: (cmd, args) => { window.__opened.push([cmd, args && args.url]); return Promise.resolve(null); },
});
)js";

// Clicks are dispatched on a span inside the link, so the opener has to find the enclosing anchor
// itself. Dispatch is synchronous, which is why __opened can be read straight after it. `opened`
// needs exactly one call with the right command and the resolved address: two calls give opened
// false with calls 2, so the count is reported separately. In the case with `prevent`, the link's
// own listener cancels the click before it bubbles up to the window.
const char* link_probe = R"js(
(() => {
  // Added after the opener's listener, so it sees the opener's decision and then keeps every
  // click from navigating the probe page away.
  window.addEventListener('click', (event) => event.preventDefault());
  const cases = [
    { name: 'new-tab https link', href: 'https://example.com/a', target: '_blank', opened: true },
    { name: 'same-window https link', href: 'https://example.com/b', opened: false },
    { name: 'control click', href: 'http://example.com/c', init: { ctrlKey: true }, opened: true },
    { name: 'shift click on mail', href: 'mailto:someone@example.com', init: { shiftKey: true }, opened: true },
    { name: 'new-tab phone link', href: 'tel:+15550100', target: '_blank', opened: true },
    { name: 'command click', href: 'https://example.com/d', target: '_blank', init: { metaKey: true }, opened: false },
    { name: 'option click', href: 'https://example.com/e', target: '_blank', init: { altKey: true }, opened: false },
    { name: 'middle button', href: 'https://example.com/f', target: '_blank', init: { button: 1 }, opened: false },
    { name: 'script link', href: 'javascript:void(0)', target: '_blank', opened: false },
    { name: 'own page in a new tab', href: '/privacy.html', target: '_blank', opened: false },
    { name: 'handled by the page', href: 'https://example.com/g', target: '_blank', prevent: true, opened: false },
  ];
  const results = cases.map((c) => {
    window.__opened.length = 0;
    const link = document.createElement('a');
    link.href = c.href;
    if (c.target) link.target = c.target;
    const inner = document.createElement('span');
    inner.textContent = c.name;
    link.appendChild(inner);
    document.body.appendChild(link);
    if (c.prevent) link.addEventListener('click', (event) => event.preventDefault());
    inner.dispatchEvent(new MouseEvent('click', Object.assign({ bubbles: true, cancelable: true, button: 0 }, c.init || {})));
    link.remove();
    const calls = window.__opened.slice();
    const opened = calls.length === 1 && calls[0][0] === 'plugin:opener|open_url' && calls[0][1] === new URL(c.href, document.baseURI).href;
    return { name: c.name, opened, expected: c.opened, calls: calls.length };
  });
  window.webkit.messageHandlers.probe.postMessage(JSON.stringify({ results }));
})();
0
)js";

// Relies on recording_bridge, which main adds to the web view for this scenario; the probe reads
// window.__opened and would throw without it.
Result<void> links_scenario(AppHandle& handle)
{
    auto main = handle.app.window("main");
    if (!main)
        return Error("no main window");
    when_loaded(*main, [](platform::WebView& view) { view.evaluate_script(link_probe); });
    return {};
}

// Reports the size and title as the native window gives them before the page is probed, so the
// test can hold both views against the same 1200 by 800.
Result<void> page_scenario(AppHandle& handle)
{
    auto main = handle.app.window("main");
    if (!main)
        return Error("no main window");
    auto title = TRY(main->title());
    auto size = TRY(main->inner_size());
    report("native", nlohmann::json { { "title", title }, { "width", size.width }, { "height", size.height } }.dump());
    when_loaded(*main, [](platform::WebView& view) { view.evaluate_script(page_probe); });
    return {};
}

// Runs once in each process. Without the marker, main writes the value, a second window reads it,
// and that window's report makes main's message handler restart the application. With the marker
// present, the main window only reads.
Result<void> storage_scenario(AppHandle& handle)
{
    std::filesystem::path marker = std::filesystem::path(env("ORR_SHELL_DIR")) / "first-run-done";
    auto main = handle.app.window("main");
    if (!main)
        return Error("no main window");
    if (std::filesystem::exists(marker)) {
        when_loaded(*main, [](platform::WebView& view) { view.evaluate_script(read_storage); });
        return {};
    }
    when_loaded(*main, [&handle, marker](platform::WebView& view) {
        // The second window is created in the completion callback, so it cannot read before the
        // write has been evaluated.
        view.evaluate_script("localStorage.setItem('orr.test.shared', 'written by main'); 0",
            [&handle, marker](Result<std::string> written) {
                if (written.is_error()) {
                    report("error", nlohmann::json(written.error().message()).dump());
                    handle.app.exit(4);
                    return;
                }
                platform::WindowSpec spec;
                spec.label = "second";
                spec.url = "/index.html";
                spec.title = "Second";
                spec.inner_size = { 400, 300 };
                auto second = handle.app.create_window(spec);
                if (second.is_error()) {
                    report("error", nlohmann::json(second.error().message()).dump());
                    handle.app.exit(4);
                    return;
                }
                // The marker must exist before the second window reports, since that report
                // triggers the restart. Without it the new process would take the first-run branch
                // and restart again. The temporary stream closes, and so writes the file, at the
                // end of this statement.
                std::ofstream(marker) << "1";
                when_loaded(
                    *second.value(), [](platform::WebView& second_view) { second_view.evaluate_script(read_storage); });
            });
    });
    return {};
}

} // namespace

int main()
{
    // A stuck scenario must not hang the test run.
    std::thread([] {
        // Stays below the 45 seconds the page and links tests wait for output, so they still
        // receive the timeout line.
        std::this_thread::sleep_for(std::chrono::seconds(40));
        report("timeout", "true");
        // Leaves from this thread without running exit handlers or static destructors while the
        // main thread may still be busy; status 3 differs from the 4 used for scenario errors.
        _exit(3);
    }).detach();

    std::string scenario = env("ORR_SHELL_SCENARIO");
    StartupParts parts;
    parts.build_context = [] { return context::make_application_context(fixture_assets()); };
    parts.create_app = [](const context::ApplicationContext& context) {
        return platform::linux_gtk::create_app(app_options_for(context));
    };
    parts.command_handler = [scenario](AppHandle& handle) -> Result<void> {
        handle.app.add_web_view_setup([&handle, scenario](platform::WebView& view) {
            if (scenario == "links")
                view.add_user_script(recording_bridge);
            (void)view.set_script_message_handler(probe_handler,
                [&handle, scenario](
                    const platform::ScriptMessage& message, std::shared_ptr<platform::ScriptMessageReply> reply) {
                    std::string name = message.window_label;
                    // In the storage scenario the first process's main page only writes and posts
                    // nothing, so a message from "main" can come only from the restarted process.
                    // It gets its own name to keep the two runs apart in the output.
                    bool restarted = scenario == "storage" && name == "main";
                    if (restarted)
                        name = "main-after-restart";
                    // The page already sends JSON text, so it is passed on unquoted; a message
                    // that is not a string becomes null. The address below is plain text and has
                    // to be encoded first.
                    report(name, message.string_value.value_or("null"));
                    report(name + "-uri", nlohmann::json(message.page_uri).dump());
                    reply->return_text("true");
                    // Page and links end on their first message. Storage goes on: "second"
                    // restarts the process, then "main" in the new process exits with 0.
                    if (scenario != "storage" || restarted)
                        handle.app.exit(0);
                    else if (message.window_label == "second")
                        handle.app.restart();
                });
        });
        return {};
    };
    parts.opener = url_opener_plugin();
    // Any unrecognised scenario name selects the page scenario. The chosen step looks up the
    // "main" window, so it has to run once that window exists.
    auto step = scenario == "storage" ? storage_scenario : scenario == "links" ? links_scenario : page_scenario;
    (void)parts.setup.install(setup_step::local_integration_sync, step);
    int status = run_application(std::move(parts));
    // _exit does not flush stdio buffers, so this has to come first.
    std::fflush(nullptr);
    _exit(status);
}
