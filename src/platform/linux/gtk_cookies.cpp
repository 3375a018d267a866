/*
 * Reads and changes the cookies held by a WebKit cookie manager and reports the results through
 * callbacks. Each request becomes a task that runs at once on the main thread and is posted there
 * from other threads; the task starts WebKit's asynchronous call with a heap-allocated closure.
 * When WebKit is done, on_list or on_change takes that closure back, completes the matching call
 * and passes on the cookies, success or an error text. from_soup and to_soup convert between
 * libsoup's cookie and the application's own on the way.
 */
#include "platform/linux/gtk_internal.h"

#include <libsoup/soup.h>

namespace orr::platform::linux_gtk {

namespace {

// Copies the strings out, so the result stays valid after the caller frees the libsoup cookie.
Cookie from_soup(SoupCookie* soup)
{
    Cookie cookie;
    cookie.name = soup_cookie_get_name(soup);
    cookie.value = soup_cookie_get_value(soup);
    // A std::string cannot be assigned from a null pointer, so a missing domain becomes empty and
    // a missing path becomes the root.
    cookie.domain = soup_cookie_get_domain(soup) ? soup_cookie_get_domain(soup) : "";
    cookie.path = soup_cookie_get_path(soup) ? soup_cookie_get_path(soup) : "/";
    // A session cookie has no expiry date; expires is then not assigned, which to_soup reads as
    // "no date" on the way back.
    if (GDateTime* expires = soup_cookie_get_expires(soup))
        cookie.expires = static_cast<double>(g_date_time_to_unix(expires));
    cookie.secure = soup_cookie_get_secure(soup);
    cookie.http_only = soup_cookie_get_http_only(soup);
    switch (soup_cookie_get_same_site_policy(soup)) {
    case SOUP_SAME_SITE_POLICY_NONE:
        cookie.same_site = SameSite::None;
        break;
    case SOUP_SAME_SITE_POLICY_LAX:
        cookie.same_site = SameSite::Lax;
        break;
    case SOUP_SAME_SITE_POLICY_STRICT:
        cookie.same_site = SameSite::Strict;
        break;
    }
    return cookie;
}

// The caller owns the returned cookie and must release it with soup_cookie_free.
SoupCookie* to_soup(const Cookie& cookie)
{
    // A maximum age of -1 makes a session cookie; the expiry date set below, if there is one,
    // turns it into a persistent one.
    SoupCookie* soup
        = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(), cookie.path.c_str(), -1);
    if (cookie.expires) {
        // libsoup's date is built from whole seconds, so the cast drops the fraction: 1700000000.9
        // becomes 1700000000. The cookie keeps its own hold on the date, hence the unref right
        // after.
        GDateTime* expires = g_date_time_new_from_unix_utc(static_cast<gint64>(*cookie.expires));
        soup_cookie_set_expires(soup, expires);
        g_date_time_unref(expires);
    }
    soup_cookie_set_secure(soup, cookie.secure);
    soup_cookie_set_http_only(soup, cookie.http_only);
    switch (cookie.same_site) {
    case SameSite::None:
        soup_cookie_set_same_site_policy(soup, SOUP_SAME_SITE_POLICY_NONE);
        break;
    case SameSite::Lax:
        soup_cookie_set_same_site_policy(soup, SOUP_SAME_SITE_POLICY_LAX);
        break;
    case SameSite::Strict:
        soup_cookie_set_same_site_policy(soup, SOUP_SAME_SITE_POLICY_STRICT);
        break;
    // Leaves the policy that soup_cookie_new chose, so an unset policy reads back through
    // from_soup as a named one.
    case SameSite::Unset:
        break;
    }
    return soup;
}

// Travels through WebKit as the user data pointer of one listing request; `all` records which call
// was started.
struct ListClosure {
    std::function<void(Result<std::vector<Cookie>>)> done;
    bool all;
};

void on_list(GObject* source, GAsyncResult* result, gpointer data)
{
    // Takes ownership first, so the closure is freed on the error path as well.
    std::unique_ptr<ListClosure> closure(static_cast<ListClosure*>(data));
    GError* error = nullptr;
    auto* manager = WEBKIT_COOKIE_MANAGER(source);
    // An asynchronous call must be completed by its own finish function, so this choice has to
    // agree with the call made in get_all or get_for_url.
    GList* list = closure->all ? webkit_cookie_manager_get_all_cookies_finish(manager, result, &error)
                               : webkit_cookie_manager_get_cookies_finish(manager, result, &error);
    if (error) {
        std::string message = error->message;
        g_error_free(error);
        if (closure->done)
            closure->done(Error("cookie store: " + message));
        return;
    }
    std::vector<Cookie> cookies;
    for (GList* item = list; item; item = item->next)
        cookies.push_back(from_soup(static_cast<SoupCookie*>(item->data)));
    // The finish call hands over both the list and its cookies. An empty store gives a null list,
    // which passes through here and reports an empty vector, not an error.
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    if (closure->done)
        closure->done(std::move(cookies));
}

// Counterpart of ListClosure for add and remove; `adding` selects the finish function in
// on_change.
struct ChangeClosure {
    std::function<void(Result<void>)> done;
    bool adding;
};

void on_change(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<ChangeClosure> closure(static_cast<ChangeClosure*>(data));
    GError* error = nullptr;
    auto* manager = WEBKIT_COOKIE_MANAGER(source);
    gboolean ok = closure->adding ? webkit_cookie_manager_add_cookie_finish(manager, result, &error)
                                  : webkit_cookie_manager_delete_cookie_finish(manager, result, &error);
    Result<void> outcome;
    if (!ok) {
        // The fallback text covers a failure that comes without a GError.
        outcome = Error(std::string("cookie store: ") + (error ? error->message : "the change failed"));
    }
    if (error)
        g_error_free(error);
    if (closure->done)
        closure->done(std::move(outcome));
}

class GtkCookieStore final : public CookieStore {
public:
    GtkCookieStore(GtkApp& app, WebKitCookieManager* manager)
        : m_app(app)
        , m_manager(GRef<WebKitCookieManager>::ref(manager))
    {
    }

    void get_all(std::function<void(Result<std::vector<Cookie>>)> done) override
    {
        // The callback is moved out of the task into the closure, so a task can run only once.
        on_main([manager = shared_manager(), done = std::move(done)]() mutable {
            webkit_cookie_manager_get_all_cookies(
                manager.get(), nullptr, on_list, new ListClosure { std::move(done), true });
        });
    }

    void get_for_url(const std::string& url, std::function<void(Result<std::vector<Cookie>>)> done) override
    {
        on_main([manager = shared_manager(), url, done = std::move(done)]() mutable {
            webkit_cookie_manager_get_cookies(
                manager.get(), url.c_str(), nullptr, on_list, new ListClosure { std::move(done), false });
        });
    }

    void add(Cookie cookie, std::function<void(Result<void>)> done) override
    {
        on_main([manager = shared_manager(), cookie = std::move(cookie), done = std::move(done)]() mutable {
            // Converted inside the task, so libsoup objects are created and freed on the main
            // thread; the calling thread passes only plain data.
            SoupCookie* soup = to_soup(cookie);
            webkit_cookie_manager_add_cookie(
                manager.get(), soup, nullptr, on_change, new ChangeClosure { std::move(done), true });
            soup_cookie_free(soup);
        });
    }

    void remove(Cookie cookie, std::function<void(Result<void>)> done) override
    {
        on_main([manager = shared_manager(), cookie = std::move(cookie), done = std::move(done)]() mutable {
            SoupCookie* soup = to_soup(cookie);
            webkit_cookie_manager_delete_cookie(
                manager.get(), soup, nullptr, on_change, new ChangeClosure { std::move(done), false });
            // WebKit only borrows the cookie for the duration of the call, so it is freed here and
            // not in on_change.
            soup_cookie_free(soup);
        });
    }

private:
    // A posted request keeps the manager alive on its own, past this store if need be.
    std::shared_ptr<WebKitCookieManager> shared_manager() const
    {
        // std::function needs a copyable callable and GRef can only be moved, so the extra
        // reference is put in a shared_ptr whose deleter drops it.
        g_object_ref(m_manager.get());
        return std::shared_ptr<WebKitCookieManager>(m_manager.get(), [](WebKitCookieManager* m) { g_object_unref(m); });
    }

    // WebKit's cookie manager is a main-thread object; requests from workers are carried over.
    void on_main(std::function<void()> task)
    {
        if (m_app.is_main_thread())
            task();
        else
            m_app.post_main(std::move(task));
    }

    // Held by reference: the application must outlive this store.
    GtkApp& m_app;
    GRef<WebKitCookieManager> m_manager;
};

} // namespace

// The store takes its own reference to `manager`; the caller keeps the one it has.
std::unique_ptr<CookieStore> make_cookie_store(GtkApp& app, WebKitCookieManager* manager)
{
    return std::make_unique<GtkCookieStore>(app, manager);
}

} // namespace orr::platform::linux_gtk
