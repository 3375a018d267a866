// The command bridge through real WebKitGTK windows under Xvfb: the injected script, the launch
// key, frames, the access check by origin, concurrent replies and events between windows.
//
// One GTK application runs for the whole suite: three windows load fixture pages whose scripts
// drive the bridge and leave a report in `window.__report`; the suite polls the reports, ends
// the loop, and each test checks one behaviour in them.
#include "core/runtime.h"
#include "lib/bridge/bridge_host.h"
#include "lib/bridge/dispatcher.h"
#include "lib/plugins/event/event_hub.h"
#include "lib/plugins/plugin_router.h"
#include "platform/api/app.h"
#include "platform/linux/bridge_services_gtk.h"
#include "platform/linux/gtk_app.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

using namespace orr;
using nlohmann::json;

namespace {

// Shared by every page: helpers that settle a promise into a report entry, and a timer race that
// tells a promise that never settles from one that does.
const char* kCommonScript = R"js(
window.__report = { done: false };
window.settle = (promise, ms) => Promise.race([
  promise.then((value) => ({ resolved: value }), (error) => ({ rejected: error, type: typeof error })),
  new Promise((resolve) => setTimeout(() => resolve({ pending: true }), ms || 5000)),
]);
window.got = [];
)js";

// Leaves each result in the report as settle() shapes it: {resolved}, {rejected, type} or
// {pending: true}. The steps run one after another, and `ready` is set last, once the listeners
// are registered, because the native side emits its events only after seeing it. An exception that
// escapes goes into `failure`, which the poll below also takes as finished.
const char* kMainPage = R"html(<!doctype html><html><head><title>main</title><script>@COMMON@</script></head><body>
<script>
(async () => {
  const ipc = window.__ORRIVALE_IPC__;
  const r = window.__report;
  r.shape = {
    frozen: Object.isFrozen(ipc), platform: ipc.platform.platform, platformFrozen: Object.isFrozen(ipc.platform),
    label: ipc.windowLabel, keys: Object.keys(ipc).sort(),
    writable: Object.getOwnPropertyDescriptor(window, "__ORRIVALE_IPC__").writable,
  };
  // Round trip: a value, a deferred answer from another thread, a rejection as a plain string.
  r.value = await settle(ipc.invoke("companion_ready", {}));
  r.deferred = await settle(ipc.invoke("find_ax_element", { target: "Send" }));
  r.invalid = await settle(ipc.invoke("enable_agent", {}));
  r.unknown = await settle(ipc.invoke("Enable_agent", {}));
  r.close = await settle(ipc.invoke("plugin:window|close", {}));
  // Records reach the page with their members in the order the native side wrote them.
  r.memberOrders = [];
  for (let i = 0; i < 20; i++) {
    const spec = await ipc.invoke("get_agent_hotkey", {});
    r.memberOrders.push(Object.keys(spec).join(","));
  }
  const nested = await ipc.invoke("get_advance_keybind", {});
  r.nestedOrder = [Object.keys(nested).join(","), Object.keys(nested.spec).join(",")];
  // Replies in the order the tasks end, not the order of the calls.
  const order = [];
  await Promise.all(["slow", "fast"].map((name) =>
    ipc.invoke("open_app", { name }).then((v) => order.push(v))));
  r.order = order;
  // A message without the key: no answer, ever.
  r.keyless = await settle(window.webkit.messageHandlers.orrivale_ipc.postMessage(
    JSON.stringify({ key: "0".repeat(32), cmd: "disable_agent", args: {} })), 1500);
  // A sandboxed frame: no bridge object, and its own messages stay unanswered.
  r.frame = await new Promise((resolve) => {
    window.addEventListener("message", (e) => resolve(e.data), { once: true });
    const frame = document.createElement("iframe");
    frame.setAttribute("sandbox", "allow-scripts");
    frame.srcdoc = `<script>(async () => {
      const out = { hasIpc: typeof window.__ORRIVALE_IPC__ };
      try { out.parentIpc = typeof parent.__ORRIVALE_IPC__; } catch (e) { out.parentIpc = "blocked"; }
      const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orrivale_ipc;
      out.hasHandler = !!handler;
      if (handler) {
        const p = handler.postMessage(JSON.stringify({ key: "", cmd: "disable_agent", args: {} }));
        out.post = await Promise.race([p.then(() => "answered", () => "rejected"),
          new Promise((res) => setTimeout(() => res("pending"), 1500))]);
      }
      parent.postMessage(out, "*");
    })();<\/script>`;
    document.body.appendChild(frame);
  });
  // Events: this page listens for everything; the island listens too.
  await ipc.listen("ping", (e) => window.got.push(["ping", e.payload]));
  await ipc.listen("agent-status-changed", (e) => window.got.push(["agent-status-changed", e.payload]));
  const unlisten = await ipc.listen("gone", (e) => window.got.push(["gone", e.payload]));
  unlisten();
  r.ready = true;
})().catch((e) => { window.__report.failure = String(e && e.stack || e); });
</script></body></html>)html";

// Registers its listeners before anything else, so they are in place when `ready` is set. The
// label "main" in the window commands is deliberately not this window's own. Hiding comes last, so
// scale, position and monitors are asked for while the window has not yet been hidden by the page.
const char* kIslandPage = R"html(<!doctype html><html><head><title>island</title><script>@COMMON@</script></head><body>
<script>
(async () => {
  const ipc = window.__ORRIVALE_IPC__;
  await ipc.listen("ping", (e) => window.got.push(["ping", e.payload]));
  await ipc.listen("agent-status-changed", (e) => window.got.push(["agent-status-changed", e.payload]));
  const r = window.__report;
  r.label = ipc.windowLabel;
  // Window commands name another window; they still act on this one.
  r.scale = await settle(ipc.invoke("plugin:window|scale_factor", { label: "main" }));
  r.position = await settle(ipc.invoke("plugin:window|outer_position", { label: "main" }));
  r.monitors = await settle(ipc.invoke("plugin:window|available_monitors", {}));
  r.hide = await settle(ipc.invoke("plugin:window|hide", { label: "main" }));
  r.ready = true;
})().catch((e) => { window.__report.failure = String(e && e.stack || e); });
</script></body></html>)html";

// Tries one application command and one plugin command, since both kinds have to be refused for a
// page of a foreign origin. It registers no listeners and takes no part in the event checks.
const char* kRemotePage = R"html(<!doctype html><html><head><title>remote</title><script>@COMMON@</script></head><body>
<script>
(async () => {
  const ipc = window.__ORRIVALE_IPC__;
  const r = window.__report;
  r.own = await settle(ipc.invoke("companion_ready", {}));
  r.plugin = await settle(ipc.invoke("plugin:window|scale_factor", {}));
  r.ready = true;
})().catch((e) => { window.__report.failure = String(e && e.stack || e); });
</script></body></html>)html";

// Puts the shared helpers in place of the first marker; 8 is the length of "@COMMON@". A page must
// contain the marker, because replace() throws std::out_of_range when find() returns npos.
std::string with_common(const char* page)
{
    std::string text(page);
    auto at = text.find("@COMMON@");
    text.replace(at, 8, kCommonScript);
    return text;
}

// What the one run leaves for the tests. The two visibility flags start at the opposite of what
// the tests expect, so a value that was never filled in cannot pass.
struct Reports {
    json main;
    json island;
    json remote;
    json main_events;
    json island_events;
    bool main_visible = false;
    bool island_visible = true;
    // Empty means the run went through; SetUp() checks it before each test.
    std::string failure;
};

Reports g_reports;

// Reads `expression` (which must yield a JSON text) from a window's page.
void read_page(
    platform::App& app, const std::string& label, const std::string& expression, std::function<void(json)> done)
{
    auto window = app.window(label);
    // A window that does not exist yet, or has no web view, gives null. The poll takes null as
    // "not finished" and tries again.
    if (!window || !window->web_view()) {
        done(nullptr);
        return;
    }
    window->web_view()->evaluate_script(expression, [done](Result<std::string> result) {
        if (result.is_error()) {
            done(nullptr);
            return;
        }
        // The result may be the JSON text itself or that text wrapped in a JSON string. The
        // wrapped form "{\"done\":false}" first parses to a string, and the second parse gives the
        // object. Parsing runs without exceptions, so malformed text ends up as null.
        auto value = json::parse(result.value(), nullptr, false);
        if (value.is_string())
            value = json::parse(value.get<std::string>(), nullptr, false);
        done(value.is_discarded() ? json(nullptr) : value);
    });
}

class BridgeUnderX11 : public ::testing::Test {
protected:
    // The scenario runs to its end before the first test starts, so the tests only compare stored
    // values and do not depend on one another's order.
    static void SetUpTestSuite() { run_scenarios(); }

    static void run_scenarios()
    {
        httplib::Server remote;
        remote.Get("/remote.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(with_common(kRemotePage), "text/html");
        });
        // Binding comes before the thread starts, so the port is known when the window's address
        // is built. Listening needs a thread of its own because app->run() keeps this one busy.
        int port = remote.bind_to_any_port("127.0.0.1");
        std::thread server([&] { remote.listen_after_bind(); });

        std::map<std::string, std::string> pages = {
            { "/main.html", with_common(kMainPage) },
            { "/island.html", with_common(kIslandPage) },
        };
        platform::AppOptions options;
        options.application_name = "bridge test";
        options.identifier = "com.orrivale.bridge-test";
        // The handler holds its own copy of the page map. An unknown path is answered with an
        // error instead of an empty page.
        options.assets = [pages](const std::string& path) -> Result<platform::ServedAsset> {
            auto it = pages.find(path);
            if (it == pages.end())
                return Error("no such page " + path);
            return platform::ServedAsset { "text/html; charset=utf-8", it->second, {} };
        };
        auto created = platform::linux_gtk::create_app(options);
        if (created.is_error()) {
            g_reports.failure = "no application: " + created.error().message();
            remote.stop();
            server.join();
            return;
        }
        // Declared ahead of the runtime, hub, dispatcher and bridge, which use it by pointer or
        // reference, so that it is destroyed after them.
        std::unique_ptr<platform::App> app = created.release_value();
        Runtime runtime;
        runtime.set_main_poster([raw = app.get()](std::function<void()> task) { raw->post_main(std::move(task)); });
        EventHub hub([&runtime](std::function<void()> task) { runtime.post_main(std::move(task)); });

        std::atomic<bool> fast_done { false };
        CommandBodies bodies;
        bodies.companion_ready = [](CommandContext&) -> CommandReply { return nullptr; };
        bodies.find_ax_element = [](Text target, CommandContext& context) -> CommandReply {
            // The handle is copied into the thread and outlives this call. Returning Deferred
            // tells the dispatcher that the answer comes later through that handle. The page asks
            // for "Send", so `found` is true.
            ReplyHandle reply = context.defer();
            std::thread([reply, target] {
                reply.resolve(nlohmann::ordered_json { { "ok", true }, { "found", target == "Send" } });
            }).detach();
            return Deferred {};
        };
        bodies.open_app = [&fast_done](Text name, CommandContext&) -> CommandReply {
            // "slow" is called first but waits until "fast" has started, then 200 ms more so that
            // the other reply gets ahead. This needs both bodies to run at the same time: run one
            // after the other, "slow" would wait for a flag that nobody sets.
            if (name == "slow") {
                while (!fast_done.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            } else {
                fast_done = true;
            }
            return name;
        };
        // The record writer of the key combinations, and a reply whose members are not in
        // alphabetical order at any level.
        bodies.get_agent_hotkey = [](CommandContext&) -> CommandReply {
            return HotkeySpec { true, false, true, false, "Space" }.to_json();
        };
        bodies.get_advance_keybind = [](CommandContext&) -> CommandReply {
            // ordered_json keeps the order of insertion, here zeta, spec, alpha. The plain json
            // type sorts its keys and would give alpha, spec, zeta, which is the difference the
            // member order test looks for.
            nlohmann::ordered_json reply = nlohmann::ordered_json::object();
            reply["zeta"] = 1;
            reply["spec"] = HotkeySpec { true, false, false, false, "Enter" }.to_json();
            reply["alpha"] = 2;
            return reply;
        };
        bodies.set_guidance_active = [](bool active, CommandContext& context) -> CommandReply {
            // Shows that a command body can emit to all windows. No page calls it; the poll
            // dispatches it once the listeners are in place.
            return context.events()->emit("agent-status-changed", json { { "enabled", active } });
        };
        // Command tasks go through runtime.spawn, which is what lets the two open_app calls
        // overlap.
        CommandDispatcher dispatcher(std::move(bodies),
            DispatchEnvironment {
                .app = app.get(), .events = &hub, .runtime = &runtime, .spawn = [&runtime](std::function<void()> task) {
                    runtime.spawn(std::move(task));
                } });
        auto services = platform::linux_gtk::create_bridge_services();
        PluginRouter plugins(*app, hub, *services);
        CommandBridge bridge(*app, hub, dispatcher, plugins,
            BridgeOptions { .secret = std::string("5ec2e75ec2e75ec2") + "e75ec2e75ec2e755" });
        // Has to come before run() opens the windows, since the page scripts use the bridge object
        // as soon as they load.
        bridge.install();

        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Stage 0 waits for the three page reports, stage 1 for the events sent after them.
        int stage = 0;
        // Declared before it is assigned so that the lambda can refer to itself when it schedules
        // the next round. It captures locals by reference, which holds because run() below does
        // not return until the application exits.
        std::function<void()> poll;
        poll = [&]() {
            if (std::chrono::steady_clock::now() > deadline) {
                g_reports.failure = "the pages did not finish (stage " + std::to_string(stage) + ")";
                app->exit(1);
                return;
            }
            // Waits 100 ms, then posts the poll back to the main thread, where the windows are
            // used. The callbacks below take a copy of `again`, because it is local to one round
            // and they may run after that round has returned.
            auto again = [&] { runtime.after(std::chrono::milliseconds(100), [&] { runtime.post_main(poll); }); };
            if (stage == 0) {
                // The reads are nested because each one answers through a callback. Earlier
                // results are captured by value and carried inwards, so the innermost callback
                // judges all three pages together.
                read_page(*app, "main", "JSON.stringify(window.__report)", [&, again](json main) {
                    read_page(*app, "agent-island", "JSON.stringify(window.__report)", [&, again, main](json island) {
                        read_page(*app, "cursor-companion", "JSON.stringify(window.__report)",
                            [&, again, main, island](json remote) {
                                // A page that threw counts as finished too, so this stage does not
                                // wait for a `ready` that will never come. A null report, from a
                                // page not yet loaded, does not count.
                                auto ready = [](const json& r) {
                                    return r.is_object() && (r.value("ready", false) || r.contains("failure"));
                                };
                                if (ready(main) && ready(island) && ready(remote)) {
                                    g_reports.main = main;
                                    g_reports.island = island;
                                    g_reports.remote = remote;
                                    // Read only after the island has reported, and therefore after
                                    // its hide command was settled. On an error the fallbacks are
                                    // the values that make the visibility test fail.
                                    g_reports.main_visible = app->window("main")->is_visible().value_or(false);
                                    g_reports.island_visible = app->window("agent-island")->is_visible().value_or(true);
                                    // Moving on before emitting makes sure the events go out once;
                                    // a second round through this branch would double them.
                                    stage = 1;
                                    // Native events: one to every window, one to the island only,
                                    // one from a command body, one nobody listens to any more.
                                    (void)hub.emit("ping", json { { "to", "all" } });
                                    (void)hub.emit_to("agent-island", "ping", json { { "to", "island" } });
                                    (void)hub.emit("gone", nullptr);
                                    // Dispatched as if the main window had called it. The reply is
                                    // dropped because only the event it causes matters.
                                    dispatcher.dispatch_command(CommandRequest { "set_guidance_active",
                                        json { { "active", true } }, "main", ReplyHandle([](ReplyOutcome) {}) });
                                }
                                again();
                            });
                    });
                });
                return;
            }
            read_page(*app, "main", "JSON.stringify(window.got)", [&, again](json main_got) {
                read_page(*app, "agent-island", "JSON.stringify(window.got)", [&, again, main_got](json island_got) {
                    // The main page expects 2 events, the ping to all and the status change; the
                    // island expects 3, with the ping addressed to it. The test is "at least", so
                    // a surplus event also gets through to the final read and fails the exact
                    // comparison there.
                    if (main_got.is_array() && island_got.is_array() && main_got.size() >= 2
                        && island_got.size() >= 3) {
                        // Give a stray late delivery the chance to show up before reading for good.
                        runtime.after(std::chrono::milliseconds(300), [&] {
                            // The timer callback hands over to the main thread before the pages
                            // are read again.
                            runtime.post_main([&] {
                                read_page(*app, "main", "JSON.stringify(window.got)", [&](json m) {
                                    read_page(*app, "agent-island", "JSON.stringify(window.got)", [&, m](json i) {
                                        g_reports.main_events = m;
                                        g_reports.island_events = i;
                                        // Ends run(), and only after both lists are stored.
                                        app->exit(0);
                                    });
                                });
                            });
                        });
                        return;
                    }
                    again();
                });
            });
        };

        // Blocks until one of the exit() calls above. The windows are created on Ready, and other
        // events are ignored.
        app->run([&](platform::App& running, const platform::RunEvent& event) {
            if (event.kind != platform::RunEventKind::Ready)
                return;
            auto open = [&](const char* label, std::string url) {
                platform::WindowSpec spec;
                spec.label = label;
                spec.url = std::move(url);
                spec.title = label;
                spec.inner_size = { 400, 300 };
                auto window = running.create_window(spec);
                if (window.is_error())
                    g_reports.failure = window.error().message();
            };
            open("main", "/main.html");
            open("agent-island", "/island.html");
            // The label is one the suite uses for a window of the application, but the page comes
            // over HTTP from the local server, so the refusal has to rest on the origin.
            open("cursor-companion", "http://127.0.0.1:" + std::to_string(port) + "/remote.html");
            // The first round runs directly; later ones arrive through `again`.
            poll();
        });
        app->shut_down();
        // Stopping makes listen_after_bind() return, so the join can finish. A std::thread
        // destroyed while still joinable would terminate the process.
        remote.stop();
        server.join();
    }

    // A fatal failure in SetUp() keeps the test body from running, so no test indexes into reports
    // that were never filled.
    void SetUp() override { ASSERT_EQ(g_reports.failure, ""); }
};

} // namespace

TEST_F(BridgeUnderX11, PagesSeeOneFrozenBridgeObject)
{
    const json& shape = g_reports.main["shape"];
    EXPECT_EQ(shape["frozen"], true);
    EXPECT_EQ(shape["platformFrozen"], true);
    EXPECT_EQ(shape["platform"], "linux");
    EXPECT_EQ(shape["label"], "main");
    EXPECT_EQ(shape["writable"], false);
    // The page sorts the keys by character code, which puts "_dispatch" before the lower-case
    // names. An added or removed member fails this check.
    EXPECT_EQ(shape["keys"],
        json::parse(R"(["_dispatch","emit","emitTo","invoke","isDesktopShell","listen","platform","windowLabel"])"));
    EXPECT_EQ(g_reports.island["label"], "agent-island");
}

TEST_F(BridgeUnderX11, RoundTripResolvesValuesAndRejectsWithPlainText)
{
    const json& r = g_reports.main;
    EXPECT_EQ(r["value"], json::parse(R"({"resolved":null})"));
    EXPECT_EQ(r["deferred"], json::parse(R"({"resolved":{"ok":true,"found":true}})"));
    // The `type` entry is the page's typeof for the rejection value: "string" shows that scripts
    // get plain text and not an Error object.
    EXPECT_EQ(r["invalid"],
        json::parse(
            R"({"rejected":"invalid args `userId` for command `enable_agent`: command enable_agent missing required key userId","type":"string"})"));
    EXPECT_EQ(r["unknown"], json::parse(R"({"rejected":"Command Enable_agent not found","type":"string"})"));
}

TEST_F(BridgeUnderX11, RepliesKeepTheMemberOrderTheNativeSideWrote)
{
    // Twenty equal answers are compared, so an order that was right only by chance would be likely
    // to show up.
    EXPECT_EQ(g_reports.main["memberOrders"], json(std::vector<std::string>(20, "cmd,ctrl,shift,alt,code")));
    EXPECT_EQ(g_reports.main["nestedOrder"], json::parse(R"(["zeta,spec,alpha","cmd,ctrl,shift,alt,code"])"));
}

TEST_F(BridgeUnderX11, ConcurrentTasksReplyOutOfOrder)
{
    // The page appended names as the replies came in. It called "slow" first, so the reversed list
    // proves that replies are not queued behind earlier calls.
    EXPECT_EQ(g_reports.main["order"], json::parse(R"(["fast","slow"])"));
}

TEST_F(BridgeUnderX11, MessageWithoutTheKeyStaysPending)
{
    // Pending means that neither an answer nor a rejection came within the 1500 ms the page
    // allowed.
    EXPECT_EQ(g_reports.main["keyless"], json::parse(R"({"pending":true})"));
}

TEST_F(BridgeUnderX11, SandboxedFrameCannotInvoke)
{
    const json& frame = g_reports.main["frame"];
    EXPECT_EQ(frame["hasIpc"], "undefined");
    // The sandbox attribute lacks allow-same-origin, so the frame has an opaque origin and
    // touching the parent's property throws. The page turns that exception into "blocked".
    EXPECT_EQ(frame["parentIpc"], "blocked");
    // The message handler is reachable from frames; only the key keeps them out.
    if (frame["hasHandler"] == true) {
        EXPECT_EQ(frame["post"], "pending");
    }
}

TEST_F(BridgeUnderX11, PageFromAnotherOriginIsRefused)
{
    const json& r = g_reports.remote;
    EXPECT_EQ(r["own"], json::parse(R"({"rejected":"Command companion_ready not allowed by ACL","type":"string"})"));
    EXPECT_EQ(r["plugin"],
        json::parse(R"({"rejected":"Command plugin:window|scale_factor not allowed by ACL","type":"string"})"));
}

TEST_F(BridgeUnderX11, EventsReachAllWindowsOrOnlyTheNamedOne)
{
    // The lists are compared whole and in order of emission. The ping for the island must not
    // appear here, nor may "gone", whose listener was removed before the event was sent.
    EXPECT_EQ(
        g_reports.main_events, json::parse(R"([["ping",{"to":"all"}],["agent-status-changed",{"enabled":true}]])"));
    EXPECT_EQ(g_reports.island_events,
        json::parse(R"([["ping",{"to":"all"}],["ping",{"to":"island"}],["agent-status-changed",{"enabled":true}]])"));
}

TEST_F(BridgeUnderX11, WindowCommandsActOnTheCallingWindowOnly)
{
    const json& island = g_reports.island;
    // JavaScript writes 1.0 as 1, which parses as an integer. The comparison still holds because
    // nlohmann::json compares integers and floats by value.
    EXPECT_EQ(island["scale"], json::parse(R"({"resolved":1.0})"));
    ASSERT_TRUE(island["position"].contains("resolved")) << island["position"].dump();
    // Only the presence of a coordinate is checked, because the spec asks for no position and the
    // place is left open.
    EXPECT_TRUE(island["position"]["resolved"].contains("x"));
    EXPECT_EQ(island["hide"], json::parse(R"({"resolved":null})"));
    // The test server's one screen (xvfb-run -s "-screen 0 1920x1080x24").
    ASSERT_TRUE(island["monitors"].contains("resolved")) << island["monitors"].dump();
    const json& monitors = island["monitors"]["resolved"];
    ASSERT_EQ(monitors.size(), 1u) << monitors.dump();
    EXPECT_EQ(monitors[0]["position"], json::parse(R"({"x":0,"y":0})"));
    EXPECT_EQ(monitors[0]["size"], json::parse(R"({"width":1920,"height":1080})"));
    EXPECT_EQ(monitors[0]["scaleFactor"], json(1.0));
    // The island sent its hide command with the label "main". It is the island that went out of
    // sight while the main window stayed, so the label in the arguments did not choose the target.
    EXPECT_FALSE(g_reports.island_visible);
    EXPECT_TRUE(g_reports.main_visible);
    // Being the application's own page is not enough for every window command: close is refused
    // even to the main window.
    EXPECT_EQ(g_reports.main["close"],
        json::parse(R"({"rejected":"Command plugin:window|close not allowed by ACL","type":"string"})"));
}
