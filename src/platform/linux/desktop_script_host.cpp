#include "platform/linux/desktop_script_host.h"

#include "core/ascii.h"
#include "platform/api/app_catalog.h"
#include "platform/linux/atspi_thread.h"
#include "platform/linux/browser_page_atspi.h"
#include "platform/linux/x11_desktop.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

namespace orr::platform::linux_backend {
namespace {

namespace fs = std::filesystem;

// The page text asked for is cut at 8000 characters by the reader; a little more is gathered so
// that the cut, not the walk, decides where the text ends.
constexpr size_t page_text_scalars = 8200;
// A reply from the accessibility thread that never comes (its own calls are bounded, so this is
// a backstop).
constexpr std::chrono::milliseconds window_read_wait { 2000 };

struct Identity {
    std::string name;
    std::optional<KnownBrowser> browser;
};

struct FrontWindow {
    WindowInfo window;
    Identity identity;
};

std::string process_name(int pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

Identity identity_of(const WindowInfo& window, const std::vector<DesktopEntry>& entries)
{
    Identity identity;
    std::string id;
    if (const DesktopEntry* entry = entry_for_window(entries, window.instance, window.klass)) {
        identity.name = entry->name;
        id = entry->id;
    }
    for (const std::string& candidate : { id, ascii_lowercase(window.klass), ascii_lowercase(window.instance) }) {
        if (const KnownBrowser* browser = candidate.empty() ? nullptr : known_browser_by_id(candidate)) {
            identity.browser = *browser;
            if (identity.name.empty())
                identity.name = std::string(browser->name);
            break;
        }
    }
    if (identity.name.empty())
        identity.name = !window.klass.empty() ? window.klass
            : window.pid > 0                  ? process_name(window.pid)
                                              : std::string();
    return identity;
}

std::string executable_of(int pid)
{
    if (pid <= 0)
        return {};
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return error ? std::string() : path.string();
}

ProcessOutput printed(std::string text, int code = 0, std::string error = {})
{
    ProcessOutput output;
    output.exit_code = code;
    output.stdout_bytes = std::move(text);
    output.stderr_bytes = std::move(error);
    return output;
}

class DesktopScriptHost final : public ScriptHost {
public:
    DesktopScriptHost(DesktopCatalog& catalog, ProcessRunner& processes, DesktopHostLimits limits)
        : m_catalog(catalog)
        , m_processes(processes)
        , m_limits(limits)
    {
    }

    Result<ProcessOutput> run(const ScriptRequest& request) override
    {
        switch (request.kind) {
        case ScriptKind::FrontAppName: {
            auto front = front_window();
            return printed(one_line(front ? front->identity.name : "") + "\n");
        }
        case ScriptKind::FrontAppAndUrl: {
            auto front = front_window();
            if (!front)
                return printed("|||\n");
            BrowserPage page = front->identity.browser ? read_page_of(front->window, false).page : BrowserPage {};
            return printed(one_line(front->identity.name) + "|||" + one_line(page.url.value_or("")) + "\n");
        }
        case ScriptKind::SourceUrl: {
            auto front = front_window();
            if (!front)
                return printed("", 1, "no frontmost application on this display\n");
            BrowserPage page = front->identity.browser ? read_page_of(front->window, false).page : BrowserPage {};
            return printed(one_line(page.url.value_or("")) + "\n");
        }
        case ScriptKind::PageText: {
            auto target = request.params.app_name ? window_of(*request.params.app_name) : front_window();
            if (!target || !target->identity.browser)
                return printed("\n");
            return printed(read_page_of(target->window, true).text + "\n");
        }
        case ScriptKind::ActiveContext:
            return active_context(request.params.include_running_apps);
        case ScriptKind::OpenInDocumentBrowser:
        case ScriptKind::OpenInTabBrowser:
            return open_in_browser(request);
        }
        return Error("unknown script kind");
    }

private:
    struct PageRead {
        BrowserPage page;
        std::string text;
    };

    std::optional<WindowInfo> active_window_info()
    {
        auto window
            = AtspiThread::instance().run_for([] { return thread_desktop().active_window(); }, window_read_wait);
        return window ? *window : std::nullopt;
    }

    std::vector<WindowInfo> client_windows()
    {
        auto windows
            = AtspiThread::instance().run_for([] { return thread_desktop().client_windows(); }, window_read_wait);
        return windows && *windows ? **windows : std::vector<WindowInfo> {};
    }

    std::optional<FrontWindow> front_window()
    {
        auto window = active_window_info();
        if (!window)
            return std::nullopt;
        return FrontWindow { *window, identity_of(*window, m_catalog.all_entries()) };
    }

    // The window of the application named `name`: the active one when it is that application,
    // else its first window in the client list.
    std::optional<FrontWindow> window_of(const std::string& name)
    {
        std::vector<DesktopEntry> entries = m_catalog.all_entries();
        if (auto active = active_window_info()) {
            Identity identity = identity_of(*active, entries);
            if (identity.name == name)
                return FrontWindow { *active, identity };
        }
        for (const auto& window : client_windows()) {
            Identity identity = identity_of(window, entries);
            if (identity.name == name)
                return FrontWindow { window, identity };
        }
        return std::nullopt;
    }

    PageRead read_page_of(const WindowInfo& window, bool with_text)
    {
        if (window.pid <= 0)
            return {};
        auto deadline = std::chrono::steady_clock::now() + m_limits.page_budget;
        auto read = AtspiThread::instance().run_for(
            [pid = window.pid, title = window.title, with_text, deadline]() -> PageRead {
                AtspiBus& bus = thread_bus();
                auto document = active_document(bus, pid, title);
                if (!document)
                    return {};
                PageRead read { read_page(bus, *document), {} };
                if (with_text)
                    read.text = page_text(bus, *document, page_text_scalars, deadline);
                return read;
            },
            m_limits.page_budget + window_read_wait);
        return read ? std::move(*read) : PageRead {};
    }

    Result<ProcessOutput> active_context(bool include_running_apps)
    {
        auto front = front_window();
        std::string lines[6];
        if (front) {
            lines[0] = front->identity.name;
            lines[1] = front->window.title;
            if (front->identity.browser) {
                BrowserPage page = read_page_of(front->window, false).page;
                lines[2] = page.url.value_or("");
                lines[3] = page.title.value_or("");
            }
            lines[4] = executable_of(front->window.pid);
        }
        if (include_running_apps) {
            std::vector<DesktopEntry> entries = m_catalog.all_entries();
            std::set<std::string> seen;
            std::string joined;
            for (const auto& window : client_windows()) {
                std::string name = one_line(identity_of(window, entries).name);
                if (name.empty() || !seen.insert(name).second)
                    continue;
                if (!joined.empty())
                    joined += '\t';
                joined += name;
            }
            lines[5] = joined;
        }
        std::string out;
        for (int i = 0; i < 6; ++i) {
            if (i)
                out += '\n';
            out += i == 5 ? lines[i] : one_line(lines[i]);
        }
        return printed(out + "\n");
    }

    Result<ProcessOutput> open_in_browser(const ScriptRequest& request)
    {
        const KnownBrowser* browser
            = request.params.app_name ? known_browser_by_name(*request.params.app_name) : nullptr;
        if (!browser || !request.params.url)
            return printed("", 1, "no command line opens links in " + request.params.app_name.value_or("") + "\n");
        ProcessSpec spec;
        spec.argv = { std::string(browser->id) };
        if (browser->family == BrowserFamily::Firefox)
            spec.argv.push_back("--new-tab");
        spec.argv.push_back(*request.params.url);
        spec.output = request.output;
        auto outcome = m_processes.run(spec, m_limits.launcher_wait);
        std::string still_running = "`" + spec.argv.front() + "` did not finish within "
            + std::to_string(m_limits.launcher_wait.count()) + " ms";
        if (outcome.is_error() && outcome.error().message() == still_running)
            return printed("");
        return outcome;
    }

    DesktopCatalog& m_catalog;
    ProcessRunner& m_processes;
    DesktopHostLimits m_limits;
};

} // namespace

std::string one_line(std::string_view value)
{
    std::string out(value);
    for (char& c : out) {
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    }
    return out;
}

std::unique_ptr<ScriptHost> make_desktop_script_host(
    DesktopCatalog& catalog, ProcessRunner& processes, DesktopHostLimits limits)
{
    return std::make_unique<DesktopScriptHost>(catalog, processes, limits);
}

} // namespace orr::platform::linux_backend
