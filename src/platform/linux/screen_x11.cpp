/*
 * Reads monitors, windows and pixels from an X server over one XCB connection that the source owns
 * for its whole life. The constructor connects and probes pixel layouts, extensions and atoms; the
 * public calls then take one mutex and work through private helpers that expect it to be held.
 * Window pictures go through compose, which lists the windows, lets the caller's function mark
 * some of them, redirects, paints each marked one and ends the redirection. Both kinds of picture
 * end in copy_area, which fetches pixels through a reusable shared-memory segment or, failing
 * that, through the socket. A connection that fails turns into empty or null answers.
 */
#include "platform/linux/screen_x11.h"

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

namespace orr::platform::linux_backend {
namespace {

// Owns one XCB reply, which the library allocates with malloc, so it is released with free and not
// delete. A null reply is a normal state meaning the request failed, and callers test for it
// before using the arrow.
template <typename T> struct Reply {
    T* reply = nullptr;
    explicit Reply(T* r)
        : reply(r)
    {
    }
    ~Reply() { std::free(reply); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    Reply(Reply&& other) noexcept
        : reply(std::exchange(other.reply, nullptr))
    {
    }
    Reply& operator=(Reply&& other) noexcept
    {
        // The other pointer is taken first, then the old one is freed, so moving an object onto
        // itself frees null and keeps its reply.
        std::free(std::exchange(reply, std::exchange(other.reply, nullptr)));
        return *this;
    }
    T* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

// Position and size in root-window pixels. The id is the RandR name atom, or 1 for the single
// whole-root monitor that monitors() makes up; 0 never names a monitor.
struct Monitor {
    DisplayId id = 0;
    bool primary = false;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// A viewable top-level window (a child of the root, often a window manager's frame) and the
// client window inside it that carries the application's content and WM_STATE.
struct TopLevel {
    xcb_window_t frame = 0;
    xcb_window_t client = 0;
};

// A half-open rectangle: x1 and y1 lie just outside, so the width is x1 - x0. Intersecting two
// rectangles that do not meet gives x1 <= x0 or y1 <= y0, which empty() catches before any
// unsigned size is computed.
struct Area {
    int32_t x0, y0, x1, y1;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Premultiplied source over an opaque destination.
void blend_row(uint8_t* dst, const uint8_t* src, uint32_t pixels, bool with_alpha)
{
    // Without alpha the fourth source byte carries no meaning, so the row is copied whole.
    if (!with_alpha) {
        std::memcpy(dst, src, size_t(pixels) * 4);
        return;
    }
    for (uint32_t i = 0; i < pixels; ++i, dst += 4, src += 4) {
        // The source colour is multiplied by its alpha already, so only the destination is scaled,
        // and adding 127 rounds to nearest. With alpha 128, source 100 and destination 200, keep
        // is 127, (200 * 127 + 127) / 255 is 100, and the result is 200. The cap at 255 stops a
        // colour larger than its alpha from wrapping around. The destination's fourth byte stays
        // as it was.
        uint32_t keep = 255 - src[3];
        for (int c = 0; c < 3; ++c)
            dst[c] = static_cast<uint8_t>(std::min<uint32_t>(255, src[c] + (dst[c] * keep + 127) / 255));
    }
}

class X11ScreenSource final : public ScreenSource {
public:
    X11ScreenSource()
    {
        int screen_number = 0;
        // A server whose last client has just gone resets itself (Xvfb does unless started with
        // -noreset) and drops connections opened meanwhile; a short pause and a new try get in.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // xcb_connect gives back an object even when it fails, and that object has to be
            // disconnected too. The one from the last failed try stays in the member for the
            // destructor.
            if (m_connection)
                xcb_disconnect(m_connection);
            m_connection = xcb_connect(nullptr, &screen_number);
            if (!xcb_connection_has_error(m_connection))
                break;
            ::usleep(20'000);
        }
        if (xcb_connection_has_error(m_connection))
            return;
        // The setup data belongs to the connection, so what later calls need is copied into
        // members here.
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screen_number && screens.rem; ++i)
            xcb_screen_next(&screens);
        // The screen number from the display name may lie past the screens the server has;
        // m_usable is then still false and the source answers as if unconnected.
        if (!screens.rem)
            return;
        m_root = screens.data->root;
        m_root_width = screens.data->width_in_pixels;
        m_root_height = screens.data->height_in_pixels;
        m_root_depth = screens.data->root_depth;
        m_resource_mask = setup->resource_id_mask;
        // Pictures are copied byte for byte as blue, green, red, x: 32 bits a pixel, low byte first.
        bool lsb = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
        // Depth and storage size are separate in X: depth 24 may be stored in 24 or 32 bits a
        // pixel. A depth counts as supported only in the 32-bit, low-byte-first layout, because
        // copy_area computes offsets with four bytes a pixel and blend_row takes alpha from byte
        // 3.
        for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
            if (formats.data->depth == 24 || formats.data->depth == 32) {
                bool fits = lsb && formats.data->bits_per_pixel == 32;
                (formats.data->depth == 24 ? m_depth24 : m_depth32) = fits;
            }
        }
        m_usable = !xcb_connection_has_error(m_connection);
        if (!m_usable)
            return;
        query_extensions();
        m_wm_state = intern("WM_STATE");
        m_window_type = intern("_NET_WM_WINDOW_TYPE");
        m_type_desktop = intern("_NET_WM_WINDOW_TYPE_DESKTOP");
    }

    ~X11ScreenSource() override
    {
        // Must come before the disconnect, since detaching the segment sends a request on this
        // connection.
        release_segment();
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    // X11 lets every client of the display read it.
    bool preflight_access() override { return true; }
    void request_access() override { }

    std::optional<Point> pointer_location() override
    {
        std::lock_guard lock(m_mutex);
        if (!usable())
            return std::nullopt;
        // The query fails to name a place on this root when the pointer is on another screen of
        // the same display; same_screen is then false and the coordinates are not used.
        Reply pointer(xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
        if (!pointer || !pointer->same_screen)
            return std::nullopt;
        return Point { double(pointer->root_x), double(pointer->root_y) };
    }

    std::vector<DisplayId> displays_with_point(Point where, std::size_t max) override
    {
        std::lock_guard lock(m_mutex);
        std::vector<DisplayId> out;
        for (const auto& m : monitors()) {
            if (out.size() >= max)
                break;
            // The right and bottom edges are exclusive, so of two 1920-wide monitors side by side,
            // x = 1920 belongs to the second only. Mirrored or overlapping monitors can both
            // match. The sum is made in double because adding an unsigned width to a negative x
            // would wrap.
            if (where.x >= m.x && where.x < double(m.x) + m.width && where.y >= m.y && where.y < double(m.y) + m.height)
                out.push_back(m.id);
        }
        return out;
    }

    DisplayId main_display() override
    {
        std::lock_guard lock(m_mutex);
        auto all = monitors();
        if (all.empty())
            return 0;
        // With no monitor marked primary, the first in the server's order stands in.
        auto primary = std::find_if(all.begin(), all.end(), [](const Monitor& m) { return m.primary; });
        return primary != all.end() ? primary->id : all.front().id;
    }

    std::vector<DisplayId> active_displays(std::size_t max) override
    {
        std::lock_guard lock(m_mutex);
        std::vector<DisplayId> out;
        for (const auto& m : monitors()) {
            if (out.size() >= max)
                break;
            out.push_back(m.id);
        }
        return out;
    }

    ImageRef display_image(DisplayId display) override
    {
        std::lock_guard lock(m_mutex);
        auto monitor = find_monitor(display);
        // An unusable connection needs no test of its own here: monitors() is then empty and no id
        // is found.
        if (!monitor || !depth_supported(m_root_depth))
            return nullptr;
        // The server refuses GetImage for a rectangle that reaches outside the root window, so the
        // request is cut to the root while the image keeps the monitor's full size.
        Area area = clip_to_root(
            { monitor->x, monitor->y, monitor->x + int32_t(monitor->width), monitor->y + int32_t(monitor->height) });
        if (area.empty())
            return nullptr;
        auto image = std::make_shared<Image>(monitor->width, monitor->height);
        if (!copy_area(m_root, area.x0, area.y0, area, *monitor, *image, m_root_depth == 32))
            return nullptr;
        return image;
    }

    std::optional<std::vector<WindowNumber>> on_screen_windows() override
    {
        std::lock_guard lock(m_mutex);
        if (!usable())
            return std::nullopt;
        auto tops = top_levels();
        if (!tops)
            return std::nullopt;
        std::vector<WindowNumber> front_to_back;
        // top_levels() runs bottom to top, the order painting needs; callers of this method get
        // the front window first.
        for (auto it = tops->rbegin(); it != tops->rend(); ++it)
            front_to_back.push_back(it->client);
        return front_to_back;
    }

    ImageRef image_from_windows(DisplayId display, const std::vector<WindowNumber>& windows) override
    {
        std::lock_guard lock(m_mutex);
        std::set<WindowNumber> wanted(windows.begin(), windows.end());
        // A window may be named by its client or by its frame. An empty list marks nothing and
        // still yields a picture, the bare canvas, and not null.
        return compose(display, [&](const std::vector<TopLevel>& tops) -> std::optional<std::vector<bool>> {
            std::vector<bool> chosen;
            for (const auto& top : tops)
                chosen.push_back(wanted.contains(top.client) || wanted.contains(top.frame));
            return chosen;
        });
    }

    ImageRef image_below_window(DisplayId display, WindowNumber reference) override
    {
        std::lock_guard lock(m_mutex);
        if (reference == 0)
            return nullptr;
        return compose(display, [&](const std::vector<TopLevel>& tops) -> std::optional<std::vector<bool>> {
            auto found = std::find_if(tops.begin(), tops.end(),
                [&](const TopLevel& top) { return top.client == reference || top.frame == reference; });
            if (found == tops.end())
                return std::nullopt;
            // Marks what lies strictly under the reference. With windows A, B, C, D from the
            // bottom and C as reference, the marks are true, true, false, false. A reference that
            // is not among the listed windows gives null, which differs from a bottom window with
            // nothing beneath it.
            std::vector<bool> chosen(tops.size(), false);
            std::fill(chosen.begin(), chosen.begin() + (found - tops.begin()), true);
            return chosen;
        });
    }

private:
    // The set-up having succeeded is not enough, as the server can go away later; XCB keeps the
    // error state once it is set, so this then stays false.
    bool usable() const { return m_usable && !xcb_connection_has_error(m_connection); }
    bool depth_supported(uint8_t depth) const { return (depth == 24 && m_depth24) || (depth == 32 && m_depth32); }

    xcb_atom_t intern(std::string_view name)
    {
        // The 0 asks the server to create the atom if nobody has used the name yet. The value so
        // stays right when a window manager starts after this source.
        Reply atom(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr));
        return atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    void query_extensions()
    {
        // Besides telling the version, each query announces to the server which version this
        // client speaks, so it has to precede the extension's other requests. The minimums are
        // RandR 1.5 for monitors, MIT-SHM 1.2 for attaching by file descriptor and Composite 0.2
        // for naming window pixmaps.
        if (xcb_get_extension_data(m_connection, &xcb_randr_id)->present) {
            Reply version(
                xcb_randr_query_version_reply(m_connection, xcb_randr_query_version(m_connection, 1, 5), nullptr));
            m_randr_monitors = version && (version->major_version > 1 || version->minor_version >= 5);
        }
        if (xcb_get_extension_data(m_connection, &xcb_shm_id)->present) {
            Reply version(xcb_shm_query_version_reply(m_connection, xcb_shm_query_version(m_connection), nullptr));
            m_shm = version && (version->major_version > 1 || version->minor_version >= 2);
        }
        if (xcb_get_extension_data(m_connection, &xcb_composite_id)->present) {
            Reply version(xcb_composite_query_version_reply(
                m_connection, xcb_composite_query_version(m_connection, 0, 4), nullptr));
            // Nothing is redirected here: other applications' windows are left as they are until
            // a picture that leaves windows out is taken (redirect_for_capture).
            m_composite = version && (version->major_version > 0 || version->minor_version >= 2);
        }
    }

    std::vector<Monitor> monitors()
    {
        std::vector<Monitor> out;
        if (!usable())
            return out;
        if (m_randr_monitors) {
            // The last argument, 1, asks for active monitors only. A failed reply falls through to
            // the whole-root monitor below, as does a list in which no entry has a name and a
            // size.
            Reply reply(
                xcb_randr_get_monitors_reply(m_connection, xcb_randr_get_monitors(m_connection, m_root, 1), nullptr));
            if (reply) {
                for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.reply); it.rem;
                     xcb_randr_monitor_info_next(&it)) {
                    const auto* info = it.data;
                    if (info->name == XCB_ATOM_NONE || info->width == 0 || info->height == 0)
                        continue;
                    out.push_back({ info->name, bool(info->primary), info->x, info->y, info->width, info->height });
                }
            }
        }
        // A server without RandR monitors has one display: the whole root window.
        if (out.empty() && m_root_width > 0 && m_root_height > 0)
            out.push_back({ 1, true, 0, 0, m_root_width, m_root_height });
        return out;
    }

    std::optional<Monitor> find_monitor(DisplayId display)
    {
        for (const auto& m : monitors())
            if (m.id == display)
                return m;
        return std::nullopt;
    }

    Area clip_to_root(Area area) const
    {
        return { std::max(area.x0, 0), std::max(area.y0, 0), std::min(area.x1, int32_t(m_root_width)),
            std::min(area.y1, int32_t(m_root_height)) };
    }

    // The server gives each client its own high bits for the ids it creates and keeps ids without
    // such bits for itself. With a mask of 0x1fffff, 0x400007 has client bits and belongs to an
    // application, while 0x2b has none and is the server's.
    bool server_owned(xcb_window_t window) const { return (window & ~m_resource_mask) == 0; }

    bool has_property(xcb_window_t window, xcb_atom_t property)
    {
        Reply reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, XCB_ATOM_ANY, 0, 0), nullptr));
        return reply && reply->type != XCB_ATOM_NONE;
    }

    // The descendant of `top` that carries WM_STATE (breadth first, three levels), or `top`.
    xcb_window_t client_of(xcb_window_t top, bool top_has_state)
    {
        if (top_has_state)
            return top;
        // Each level takes two round trips however many windows it has: all the requests are sent
        // first and the replies are collected afterwards, in the same order.
        std::vector<xcb_window_t> level { top };
        for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
            std::vector<xcb_query_tree_cookie_t> trees;
            for (auto window : level)
                trees.push_back(xcb_query_tree(m_connection, window));
            std::vector<xcb_window_t> next;
            for (auto cookie : trees) {
                Reply tree(xcb_query_tree_reply(m_connection, cookie, nullptr));
                if (!tree)
                    continue;
                auto* children = xcb_query_tree_children(tree.reply);
                next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.reply));
            }
            std::vector<xcb_get_property_cookie_t> states;
            for (auto window : next)
                states.push_back(xcb_get_property(m_connection, 0, window, m_wm_state, XCB_ATOM_ANY, 0, 0));
            std::optional<xcb_window_t> found;
            // Entry i of states answers for entry i of next. The loop goes on after a match so
            // that each reply is fetched and freed; the first match in tree order wins.
            for (size_t i = 0; i < states.size(); ++i) {
                Reply state(xcb_get_property_reply(m_connection, states[i], nullptr));
                if (!found && state && state->type != XCB_ATOM_NONE)
                    found = next[i];
            }
            if (found)
                return *found;
            level = std::move(next);
        }
        return top;
    }

    bool is_desktop(xcb_window_t client)
    {
        if (m_window_type == XCB_ATOM_NONE || m_type_desktop == XCB_ATOM_NONE)
            return false;
        // The length of 32 counts four-byte units, so up to 32 atoms are read. A window may list
        // several types in order of preference, and desktop anywhere among them counts.
        Reply reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, client, m_window_type, XCB_ATOM_ATOM, 0, 32), nullptr));
        if (!reply || reply->format != 32)
            return false;
        auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.reply));
        // The value length is in bytes: two atoms give 8, hence a count of 2. A property of
        // another type comes back with no value, so the count is 0 and nothing is found.
        int count = xcb_get_property_value_length(reply.reply) / 4;
        return std::find(types, types + count, m_type_desktop) != types + count;
    }

    // The viewable top-level windows, bottom to top, desktop elements left out.
    std::optional<std::vector<TopLevel>> top_levels()
    {
        Reply tree(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
        if (!tree)
            return std::nullopt;
        // Points into the reply, so tree has to stay alive for as long as the children are used.
        // The server lists them bottom to top, and that order is kept all the way to painting.
        const xcb_window_t* children = xcb_query_tree_children(tree.reply);
        int count = xcb_query_tree_children_length(tree.reply);

        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        std::vector<xcb_get_property_cookie_t> states;
        for (int i = 0; i < count; ++i) {
            attributes.push_back(xcb_get_window_attributes(m_connection, children[i]));
            states.push_back(xcb_get_property(m_connection, 0, children[i], m_wm_state, XCB_ATOM_ANY, 0, 0));
        }
        std::vector<std::pair<xcb_window_t, bool>> viewable;
        for (int i = 0; i < count; ++i) {
            // Both replies are taken before any window is skipped, so that none stays queued in
            // the connection. InputOnly windows are passed over because they have no pixels.
            Reply attrs(xcb_get_window_attributes_reply(m_connection, attributes[i], nullptr));
            Reply state(xcb_get_property_reply(m_connection, states[i], nullptr));
            // The server's own windows (the compositing overlay, the screen saver) are not
            // application windows.
            if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE || attrs->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT
                || server_owned(children[i]))
                continue;
            viewable.emplace_back(children[i], state && state->type != XCB_ATOM_NONE);
        }
        std::vector<TopLevel> out;
        for (auto [frame, has_state] : viewable) {
            xcb_window_t client = client_of(frame, has_state);
            if (!is_desktop(client))
                out.push_back({ frame, client });
        }
        return out;
    }

    // Paints the top-level windows that `choose` picks (bottom to top) over black; null when
    // windows cannot be composed or `choose` gives none.
    template <typename Choose> ImageRef compose(DisplayId display, Choose choose)
    {
        if (!usable() || !m_composite)
            return nullptr;
        auto monitor = find_monitor(display);
        if (!monitor)
            return nullptr;
        auto tops = top_levels();
        if (!tops)
            return nullptr;
        // Choosing comes before redirecting, so a refused choice leaves the server untouched. The
        // function must give one mark for each window in tops, because the paint loop indexes both
        // with the same i.
        std::optional<std::vector<bool>> chosen = choose(*tops);
        if (!chosen)
            return nullptr;
        if (!redirect_for_capture())
            return nullptr;
        auto canvas = std::make_shared<Image>(monitor->width, monitor->height);
        for (size_t i = 0; i < tops->size(); ++i)
            if ((*chosen)[i])
                paint((*tops)[i].frame, *monitor, *canvas);
        // Pairs with redirect_for_capture. The request has no reply, so without the flush it could
        // sit in XCB's output buffer and other applications' windows would stay redirected until
        // the next call.
        xcb_composite_unredirect_subwindows(m_connection, m_root, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_flush(m_connection);
        return canvas;
    }

    // For the length of one picture, the top-level windows get pixmaps of their own (a compositing
    // manager has given them one already; this redirection then changes nothing on screen), so
    // each can be read whole, also where the agent's windows cover it. Undone after the picture.
    bool redirect_for_capture()
    {
        // The check waits for the server's answer, so the redirection is in force before the first
        // pixmap is named. Automatic mode can be held by several clients at once, which lets it
        // work beside a compositing manager; manual mode allows just one.
        auto cookie = xcb_composite_redirect_subwindows_checked(m_connection, m_root, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        bool redirected = error == nullptr;
        std::free(error);
        return redirected;
    }

    void paint(xcb_window_t frame, const Monitor& monitor, Image& canvas)
    {
        // The window may have closed since it was listed. Here and below, one that cannot be read
        // is left out and the rest of the picture goes on.
        Reply geometry(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, frame), nullptr));
        if (!geometry)
            return;
        if (!depth_supported(geometry->depth))
            return;
        bool alpha = geometry->depth == 32;
        // X gives width and height without the border, while x and y mark the border's outer
        // corner, and the named pixmap includes the border. A width of 800 with a border of 2
        // makes 804.
        int32_t outer_w = geometry->width + 2 * geometry->border_width;
        int32_t outer_h = geometry->height + 2 * geometry->border_width;
        Area area { std::max(monitor.x, int32_t(geometry->x)), std::max(monitor.y, int32_t(geometry->y)),
            std::min(monitor.x + int32_t(monitor.width), geometry->x + outer_w),
            std::min(monitor.y + int32_t(monitor.height), geometry->y + outer_h) };
        if (area.empty())
            return;
        xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
        xcb_generic_error_t* error
            = xcb_request_check(m_connection, xcb_composite_name_window_pixmap_checked(m_connection, frame, pixmap));
        if (error) {
            std::free(error);
            return;
        }
        // Root coordinates become pixmap coordinates by subtracting the window's corner. For a
        // window at x = 1900 on a monitor that starts at 1920, area.x0 is 1920 and reading starts
        // at pixmap column 20.
        copy_area(pixmap, area.x0 - geometry->x, area.y0 - geometry->y, area, monitor, canvas, alpha);
        // Drops only this name for the pixmap; the window keeps its storage.
        xcb_free_pixmap(m_connection, pixmap);
    }

    // Copies `area` (root coordinates, read from `drawable` at src_x/src_y) into `canvas`, which
    // shows `monitor`.
    bool copy_area(xcb_drawable_t drawable, int32_t src_x, int32_t src_y, Area area, const Monitor& monitor,
        Image& canvas, bool alpha)
    {
        // The area must be non-empty and lie inside the monitor, which both callers ensure by
        // intersecting. Otherwise these differences, and left and top below, would wrap to huge
        // values.
        auto width = static_cast<uint32_t>(area.x1 - area.x0);
        auto height = static_cast<uint32_t>(area.y1 - area.y0);
        size_t bytes = size_t(width) * height * 4;
        const uint8_t* pixels = nullptr;
        // Declared out here because pixels may point into this reply, which must outlive the copy
        // loop.
        Reply<xcb_get_image_reply_t> plain(nullptr);
        if (m_shm && ensure_segment(bytes)) {
            Reply shm(xcb_shm_get_image_reply(m_connection,
                xcb_shm_get_image(m_connection, drawable, int16_t(src_x), int16_t(src_y), uint16_t(width),
                    uint16_t(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment.id, 0),
                nullptr));
            // Once the reply has arrived the server has finished writing the segment. On an error
            // or a short size, pixels stays null and the plain request below is tried.
            if (shm && shm->size >= bytes)
                pixels = static_cast<const uint8_t*>(m_segment.data);
        }
        if (!pixels) {
            plain = Reply(xcb_get_image_reply(m_connection,
                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(src_x), int16_t(src_y),
                    uint16_t(width), uint16_t(height), ~0u),
                nullptr));
            if (!plain || size_t(xcb_get_image_data_length(plain.reply)) < bytes)
                return false;
            pixels = xcb_get_image_data(plain.reply);
        }
        // The offset of the area within the monitor's picture: area.x0 = 2000 on a monitor at 1920
        // gives left = 80, so each row starts 320 bytes in. Source rows are width * 4 bytes long
        // with no padding.
        uint32_t left = static_cast<uint32_t>(area.x0 - monitor.x);
        uint32_t top = static_cast<uint32_t>(area.y0 - monitor.y);
        for (uint32_t y = 0; y < height; ++y)
            blend_row(canvas.row(top + y) + size_t(left) * 4, pixels + size_t(y) * width * 4, width, alpha);
        return true;
    }

    // One shared-memory segment, grown on demand and kept for later pictures.
    bool ensure_segment(size_t bytes)
    {
        // A larger segment serves smaller pictures as it is. Its old contents do not matter, since
        // each picture overwrites the bytes it reads.
        if (m_segment.data && m_segment.size >= bytes)
            return true;
        release_segment();
        int fd = memfd_create("orrivale-screen", MFD_CLOEXEC);
        if (fd < 0)
            return false;
        void* data = MAP_FAILED;
        // A new memfd has length zero, and touching a mapping past the end of its file raises
        // SIGBUS, so the size is set first. The mapping is shared so that what the server writes
        // through its own mapping shows up here.
        if (ftruncate(fd, off_t(bytes)) == 0)
            data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (data == MAP_FAILED) {
            close(fd);
            return false;
        }
        xcb_shm_seg_t id = xcb_generate_id(m_connection);
        // XCB sends the descriptor and closes it.
        xcb_generic_error_t* error
            = xcb_request_check(m_connection, xcb_shm_attach_fd_checked(m_connection, id, fd, 0));
        if (error) {
            std::free(error);
            munmap(data, bytes);
            // A refused attach turns shared memory off for good, as for a server on another
            // machine, which cannot take the descriptor. A failed memfd or mmap leaves it on, and
            // the next picture tries again.
            m_shm = false;
            return false;
        }
        m_segment = { id, data, bytes };
        return true;
    }

    void release_segment()
    {
        if (!m_segment.data)
            return;
        // On a broken connection there is nobody to tell, but the local mapping still has to go.
        if (usable())
            xcb_shm_detach(m_connection, m_segment.id);
        munmap(m_segment.data, m_segment.size);
        m_segment = {};
    }

    struct Segment {
        xcb_shm_seg_t id = 0;
        void* data = nullptr;
        size_t size = 0;
    };

    // Held by each public call that uses the connection, for its whole length. It is not
    // recursive, so private helpers must not lock it and public methods must not call one another.
    std::mutex m_mutex;
    xcb_connection_t* m_connection = nullptr;
    bool m_usable = false;
    xcb_window_t m_root = 0;
    uint32_t m_root_width = 0;
    uint32_t m_root_height = 0;
    uint8_t m_root_depth = 0;
    uint32_t m_resource_mask = 0;
    bool m_depth24 = false;
    bool m_depth32 = false;
    bool m_randr_monitors = false;
    // Starts as what the server offers and may later be cleared by ensure_segment.
    bool m_shm = false;
    bool m_composite = false;
    xcb_atom_t m_wm_state = XCB_ATOM_NONE;
    xcb_atom_t m_window_type = XCB_ATOM_NONE;
    xcb_atom_t m_type_desktop = XCB_ATOM_NONE;
    Segment m_segment;
};

} // namespace

// Gives a source even when the connection failed; the failure shows only in what its calls answer.
std::unique_ptr<ScreenSource> make_screen_source()
{
    return std::make_unique<X11ScreenSource>();
}

} // namespace orr::platform::linux_backend
