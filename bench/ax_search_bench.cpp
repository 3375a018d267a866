// The accessibility element search over a large tree: a built tree of 3,000 elements (the walk
// stops at 2,000), and a real GTK application with 2,000 buttons over the accessibility bus.
//
// The AT-SPI cases need an X display, a session bus and its accessibility bus; without them they
// are skipped. Run by hand:
//   xvfb-run -a dbus-run-session -- build/release/bench/orr_bench --benchmark_filter=Ax
#include "core/clock.h"
#include "pelloch_ax/module.h"
#include "pelloch_ax/pelloch_ax.h"
#include "pelloch_ax/walk.h"
#include "platform/fake/accessibility_fake.h"
#include "platform/linux/accessibility_atspi.h"
#include "platform/linux/atspi_thread.h"
#include "tests/x11-ax/fixture_app.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

using orr::platform::AxAttribute;
using orr::platform::AxElement;
using orr::platform::fake::FakeAxElement;

// A window of 60 groups of 50 buttons each (3,061 elements); the wanted button is the last one
// the walk examines, so every search walks the whole 2,000 and scores every button on the way.
std::shared_ptr<FakeAxElement> large_tree()
{
    auto window = FakeAxElement::make("AXWindow");
    for (int g = 0; g < 60; ++g) {
        auto group = FakeAxElement::make("AXGroup");
        for (int b = 0; b < 50; ++b) {
            // Walk order: the application, the window, the 60 groups, then the buttons.
            int order = 62 + g * 50 + b + 1;
            auto button = FakeAxElement::make("AXButton");
            button->set(AxAttribute::Title, order == 2000 ? "Export Report" : "Item " + std::to_string(g * 50 + b));
            button->set_frame({ double(b * 20), double(g * 20), 18, 18 });
            group->add(button);
        }
        window->add(group);
    }
    auto application = FakeAxElement::make("AXApplication");
    application->add(window);
    return application;
}

class InlineQueue final : public orr::platform::AccessibilityQueue {
public:
    void post(std::function<void()> job) override { job(); }
    void run(std::function<void()> job) override { job(); }
};

std::string search(const char* target)
{
    pelloch_string* wanted = pelloch_string_create(target, std::char_traits<char>::length(target));
    pelloch_string* answer = pelloch_find_ax_element(wanted);
    std::string text(pelloch_string_data(answer), pelloch_string_size(answer));
    pelloch_string_release(wanted);
    pelloch_autorelease_drain();
    return text;
}

void BM_AxSearch_FakeTree(benchmark::State& state)
{
    orr::platform::fake::FakeAccessibilityBackend backend;
    backend.front = orr::platform::FrontmostApplication { 42, "org.example.Large" };
    backend.applications[42] = large_tree();
    InlineQueue queue;
    orr::platform::fake::FakeObserverSource observer;
    orr::pelloch_ax::ModuleHost host;
    host.queue = &queue;
    host.accessibility = &backend;
    host.observer = &observer;
    host.clock = &orr::SystemClock::instance();
    orr::pelloch_ax::install(host);
    std::string last;
    for (auto _ : state) {
        last = search("export report");
        benchmark::DoNotOptimize(last);
    }
    state.SetLabel(last);
    orr::pelloch_ax::uninstall();
}

// The fixture application with 2,000 extra buttons, named the active window. Kept for the
// process's life: starting it and its accessibility tree takes seconds.
struct AtspiFixture {
    std::unique_ptr<orr::testing::FixtureApp> app;
    orr::testing::FixtureApp::Ready ready;
    Display* display = nullptr;
    std::string problem;
};

AtspiFixture& atspi_fixture()
{
    static AtspiFixture fixture = [] {
        AtspiFixture made;
        made.display = XOpenDisplay(nullptr);
        if (!made.display) {
            made.problem = "no X display";
            return made;
        }
        made.app
            = std::make_unique<orr::testing::FixtureApp>(std::vector<std::string> { "--items", "2000", "--at", "0,0" });
        made.ready = made.app->wait_ready();
        if (made.ready.pid == 0) {
            made.problem = "the fixture application did not start";
            return made;
        }
        Window active = made.ready.window;
        XChangeProperty(made.display, DefaultRootWindow(made.display),
            XInternAtom(made.display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
            reinterpret_cast<unsigned char*>(&active), 1);
        XSync(made.display, False);
        return made;
    }();
    return fixture;
}

// The AT-SPI back-end, installed in the module.
struct AtspiModule {
    std::unique_ptr<orr::platform::AccessibilityQueue> queue = orr::platform::linux_backend::make_atspi_queue();
    std::unique_ptr<orr::platform::AccessibilityBackend> accessibility
        = orr::platform::linux_backend::make_atspi_accessibility();
    std::unique_ptr<orr::platform::AxObserverSource> observer
        = orr::platform::linux_backend::make_atspi_observer_source();

    AtspiModule()
    {
        orr::pelloch_ax::ModuleHost host;
        host.queue = queue.get();
        host.accessibility = accessibility.get();
        host.observer = observer.get();
        host.clock = &orr::SystemClock::instance();
        host.own_pid = static_cast<int>(getpid());
        orr::pelloch_ax::install(host);
    }
    ~AtspiModule() { orr::pelloch_ax::uninstall(); }
};

// The fixture application's tree once the toolkit has registered it on the bus; none (and the
// benchmark skipped) without a display, the fixture or the bus.
std::shared_ptr<AxElement> fixture_root(benchmark::State& state, AtspiModule& module)
{
    AtspiFixture& fixture = atspi_fixture();
    if (!fixture.problem.empty()) {
        state.SkipWithError(fixture.problem.c_str());
        return nullptr;
    }
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::shared_ptr<AxElement> root;
        module.queue->run([&] { root = module.accessibility->application(fixture.ready.pid); });
        if (root)
            return root;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    state.SkipWithError("the fixture is not on the accessibility bus");
    return nullptr;
}

// The whole search as the product runs it, with its 0.8 s deadline: the label tells whether the
// target (the last item) was reached within it.
void BM_AxSearch_Atspi(benchmark::State& state)
{
    AtspiModule module;
    if (!fixture_root(state, module))
        return;
    std::string last;
    for (auto _ : state) {
        last = search(state.range(0) == 0 ? "Export" : "Item 1990");
        benchmark::DoNotOptimize(last);
    }
    state.SetLabel(last);
}

// The walk alone over the same tree without a deadline: the time 2,000 elements take over the
// bus, and how many the product's deadline lets through.
void BM_AxWalk_Atspi_2000(benchmark::State& state)
{
    AtspiModule module;
    std::shared_ptr<AxElement> root = fixture_root(state, module);
    if (!root)
        return;
    orr::pelloch_ax::WalkLimits limits;
    limits.time_limit = std::chrono::seconds(60);
    orr::pelloch_ax::WalkResult result;
    for (auto _ : state) {
        module.queue->run(
            [&] { result = orr::pelloch_ax::collect_candidates(root, limits, orr::SystemClock::instance()); });
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel(
        "examined=" + std::to_string(result.examined) + " candidates=" + std::to_string(result.candidates.size()));
}

BENCHMARK(BM_AxSearch_FakeTree)->Unit(benchmark::kMillisecond);
// 0: "Export", near the top of the tree; 1: an item near the end of the walk.
BENCHMARK(BM_AxSearch_Atspi)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_AxWalk_Atspi_2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
