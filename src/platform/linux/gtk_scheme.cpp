// The application's own URL scheme: every page, script and image of the web interface.
//
// Decompressing an entry takes milliseconds for a script and much longer for the video or the
// PDF decoders, so each request is answered from a GLib worker thread and finished back on the
// main thread, where WebKit requires it. Responses always carry Content-Type and
// Content-Length headers: with only the response's content type set, fetch() sees no
// content-type header and streaming consumers (WebAssembly, JSON readers) fail.
#include "core/url.h"
#include "platform/linux/gtk_internal.h"

#include <libsoup/soup.h>

namespace orr::platform::linux_gtk {

namespace {

struct SchemeHandler {
    std::string scheme;
    std::shared_ptr<const AssetServer> assets;
};

struct RequestWork {
    std::shared_ptr<const AssetServer> assets;
    std::string path;
    std::optional<Result<ServedAsset>> answer;
};

// Path of "scheme://host/path?query#fragment", still percent-encoded; "/" when there is none.
std::string request_path(const char* uri)
{
    auto url = parse_url(uri ? uri : "");
    if (url.is_error() || !url.value().path.starts_with('/'))
        return "/";
    return url.value().path;
}

void serve_in_thread(GTask* task, gpointer, gpointer data, GCancellable*)
{
    auto* work = static_cast<RequestWork*>(data);
    try {
        work->answer = (*work->assets)(work->path);
    } catch (const std::exception& error) {
        work->answer = Result<ServedAsset>(Error(std::string("serving an asset failed: ") + error.what()));
    } catch (...) {
        work->answer = Result<ServedAsset>(Error("serving an asset failed"));
    }
    g_task_return_boolean(task, TRUE);
}

void finish_request(GObject* source, GAsyncResult* result, gpointer)
{
    auto* request = WEBKIT_URI_SCHEME_REQUEST(source);
    auto* work = static_cast<RequestWork*>(g_task_get_task_data(G_TASK(result)));
    if (!work->answer || work->answer->is_error()) {
        std::string message = work->answer ? work->answer->error().message() : "the asset request was cancelled";
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    ServedAsset& asset = work->answer->value();
    auto* body = new std::string(std::move(asset.bytes));
    gsize length = body->size();
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);

    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, asset.mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", asset.mime_type.c_str());
    soup_message_headers_replace(headers, "Content-Length", std::to_string(length).c_str());
    for (const auto& [name, value] : asset.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0
            || g_ascii_strcasecmp(name.c_str(), "Content-Length") == 0)
            continue;
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data)
{
    auto* handler = static_cast<SchemeHandler*>(data);
    auto* work
        = new RequestWork { handler->assets, request_path(webkit_uri_scheme_request_get_uri(request)), std::nullopt };
    GTask* task = g_task_new(request, nullptr, finish_request, nullptr);
    g_task_set_task_data(task, work, [](gpointer owned) { delete static_cast<RequestWork*>(owned); });
    g_task_run_in_thread(task, serve_in_thread);
    g_object_unref(task);
}

} // namespace

void register_app_scheme(WebKitWebContext* context, const std::string& scheme, AssetServer assets)
{
    if (!assets)
        assets = [](const std::string& path) -> Result<ServedAsset> { return Error("no asset table for " + path); };
    auto* handler = new SchemeHandler { scheme, std::make_shared<const AssetServer>(std::move(assets)) };
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, handler,
        [](gpointer owned) { delete static_cast<SchemeHandler*>(owned); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace orr::platform::linux_gtk
