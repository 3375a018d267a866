// A test program, not the product: the GTK back-end with one main window, and the session-token
// operations run from worker threads against the real WebKitGTK cookie store. It prints one
// line per finding, "RESULT <name> <value>", and ends itself.
//
//   cookie_shell store <data dir>   store a token for an https and an http loopback backend and
//                                   read both back; meanwhile count main-loop turns
//   cookie_shell read <data dir>    read both back (a fresh process on the same data), clear
//                                   them and read again
#include "agent/session_token.h"
#include "platform/linux/gtk_app.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

using namespace orr;

namespace {

const std::string https_backend = "https://api.orrivale.test";
const std::string loopback_backend = "http://127.0.0.1:8787/";

std::string https_token()
{
    return std::string("eyJ") + "https" + "." + "sig1";
}
std::string loopback_token()
{
    return std::string("eyJ") + "loop" + "." + "sig2";
}

void report(const std::string& name, const std::string& value)
{
    std::string line = "RESULT " + name + " " + value + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::string text(const Result<std::optional<std::string>>& result)
{
    if (result.is_error())
        return "error:" + result.error().message();
    return result.value() ? *result.value() : "null";
}

std::string text(const Result<void>& result)
{
    return result.is_ok() ? "ok" : "error:" + result.error().message();
}

void scenario(platform::App& app, const std::string& mode, std::atomic<int>& turns)
{
    if (mode == "store") {
        report("store-https", text(agent::store_session_token(app, https_backend, https_token())));
        report("store-loopback", text(agent::store_session_token(app, loopback_backend, loopback_token())));
        int before = turns.load();
        report("get-https", text(agent::get_session_token(app, https_backend)));
        report("get-loopback", text(agent::get_session_token(app, "http://127.0.0.1:9999")));
        // While the worker waited, the main loop kept turning.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        report("main-loop-turned", turns.load() > before ? "yes" : "no");
    } else {
        report("get-https", text(agent::get_session_token(app, https_backend)));
        report("get-loopback", text(agent::get_session_token(app, loopback_backend)));
        report("clear-https", text(agent::clear_session_token(app, https_backend)));
        report("clear-loopback", text(agent::clear_session_token(app, loopback_backend)));
        report("after-clear-https", text(agent::get_session_token(app, https_backend)));
        report("after-clear-loopback", text(agent::get_session_token(app, loopback_backend)));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    std::string mode = argv[1];
    platform::AppOptions options;
    options.application_name = "cookie shell";
    options.identifier = "com.orrivale.cookie-shell";
    options.data_directory = std::string(argv[2]) + "/data";
    options.cache_directory = std::string(argv[2]) + "/cache";
    options.assets = [](const std::string&) -> Result<platform::ServedAsset> {
        return platform::ServedAsset { "text/html", "<!doctype html><title>main</title>", {} };
    };
    auto created = platform::linux_gtk::create_app(options);
    if (created.is_error()) {
        report("create-app", "error:" + created.error().message());
        return 1;
    }
    auto app = created.release_value();
    std::atomic<int> turns { 0 };
    std::thread worker;
    int status = app->run([&](platform::App& running, const platform::RunEvent& event) {
        if (event.kind != platform::RunEventKind::Ready)
            return;
        platform::WindowSpec spec;
        spec.label = "main";
        spec.url = "/index.html";
        if (auto made = running.create_window(spec); made.is_error()) {
            report("create-window", "error:" + made.error().message());
            running.exit(1);
            return;
        }
        // A heartbeat on the main loop: it only advances while the loop is free.
        auto beat = std::make_shared<std::function<void()>>();
        *beat = [&running, &turns, beat] {
            turns.fetch_add(1);
            std::thread([&running, beat] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                running.post_main(*beat);
            }).detach();
        };
        running.post_main(*beat);
        worker = std::thread([&running, mode, &turns] {
            scenario(running, mode, turns);
            running.post_main([&running] { running.exit(0); });
        });
    });
    worker.join();
    app->shut_down();
    report("done", std::to_string(status));
    std::fflush(stdout);
    _exit(status);
}
