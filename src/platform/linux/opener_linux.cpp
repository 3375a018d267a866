/*
 * Shows a file in the file manager and finds the path of the running program. A reveal runs as a
 * runtime task that first makes a blocking D-Bus call and, if that fails for whatever reason,
 * starts xdg-open on the parent folder. The done callback is called from that task, once on either
 * path.
 */
#include "platform/linux/opener_linux.h"

#include <gio/gio.h>

#include <system_error>

namespace orr::platform::linux_backend {
namespace {

namespace fs = std::filesystem;

// Activating a file manager can take a while; past this, the folder is opened instead.
constexpr int show_items_timeout_ms = 3000;

bool show_items(const std::string& path)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // The service takes URIs, not paths. The conversion fails for a path that is not absolute, and
    // the caller then falls back to the folder.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) {
        g_object_unref(bus);
        return false;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri);
    g_free(uri);
    // g_variant_new consumes the builder and the call takes over the floating tuple, so neither is
    // freed here. The empty last string is the startup id.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
        show_items_timeout_ms, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

class FileManagerOpener final : public Opener {
public:
    FileManagerOpener(ProcessRunner& processes, Runtime& runtime)
        : m_processes(processes)
        , m_runtime(runtime)
    {
    }

    void reveal(const std::string& path, std::function<void(Result<void>)> done) override
    {
        // The task keeps this object and the process runner by reference, so both must live until
        // it has finished; path and done are its own.
        m_runtime.spawn([this, path, done = std::move(done)] {
            if (show_items(path)) {
                done({});
                return;
            }
            ProcessSpec spec;
            // For /home/me/a.txt this opens /home/me, without selecting the file.
            spec.argv = { "xdg-open", fs::path(path).parent_path().string() };
            done(m_processes.spawn_detached(spec));
        });
    }

private:
    ProcessRunner& m_processes;
    Runtime& m_runtime;
};

} // namespace

std::unique_ptr<Opener> make_file_manager_opener(ProcessRunner& processes, Runtime& runtime)
{
    return std::make_unique<FileManagerOpener>(processes, runtime);
}

Result<fs::path> running_executable()
{
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return Error(os_error_text(error.value()));
    return path;
}

} // namespace orr::platform::linux_backend
