/*
 * Reads, takes, saves and restores the X clipboard over a connection of its own, with one service
 * thread doing the work. Public calls queue a closure, wake the thread and wait; serve() runs the
 * closures one at a time and otherwise waits in pump() for events. A closure that needs an answer
 * runs pump() itself, so other clients' requests are still served meanwhile. handle() stores what
 * arrives in m_notify, m_new_values and m_time_stamp, which the waiting closure tests. These and
 * m_held have no lock and must stay on the service thread.
 */
#include "platform/linux/clipboard_x11.h"

#include "core/unicode.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orr::platform::linux_backend {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// Targets that describe the selection rather than carry its data; never saved.
constexpr std::string_view meta_targets[] = {
    "TARGETS",
    "TIMESTAMP",
    "MULTIPLE",
    "DELETE",
    "SAVE_TARGETS",
    "INSERT_PROPERTY",
    "INSERT_SELECTION",
};
// Targets that carry the plain text. A clipboard offering nothing else is saved as its text.
constexpr std::string_view text_targets[] = {
    "UTF8_STRING",
    "STRING",
    "TEXT",
    "COMPOUND_TEXT",
    "text/plain",
    "text/plain;charset=utf-8",
    "text/plain;charset=UTF-8",
};

template <size_t N> bool is_one_of(std::string_view name, const std::string_view (&names)[N])
{
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// A Latin-1 byte is its own code point: 0xE9 becomes U+00E9, in UTF-8 the bytes C3 A9. The loop
// variable is unsigned so that bytes from 0x80 up do not turn negative.
std::string latin1_to_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes)
        append_utf8(out, c);
    return out;
}

// Characters outside Latin-1 become "?".
std::string utf8_to_latin1(std::string_view utf8)
{
    // The loop takes each length from the lead byte without a bounds check, so the text has to be
    // well formed first. Example: C3 A9 has length 2 and gives 0x03, then (0x03 << 6) | 0x29 =
    // 0xE9, one byte out; U+20AC is above 0xFF and becomes "?".
    std::string valid = decode_lossy(utf8);
    std::string out;
    for (size_t i = 0; i < valid.size();) {
        unsigned char lead = static_cast<unsigned char>(valid[i]);
        int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t value = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        for (int k = 1; k < length; ++k)
            value = (value << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
        out += value <= 0xFF ? static_cast<char>(value) : '?';
        i += length;
    }
    return out;
}

// One kind of data the service holds for the selection, with its atoms resolved.
struct HeldItem {
    xcb_atom_t target;
    xcb_atom_t type;
    // Bits per unit; send_item() turns it into bytes per unit.
    int format;
    std::string data;
};

// What the service answers with while it owns CLIPBOARD. `since` is the server time of taking it:
// requests stamped earlier are refused and earlier clear events ignored.
struct Held {
    xcb_timestamp_t since;
    std::vector<HeldItem> items;
    std::string text;
    bool text_only; // written as text (not a restored snapshot of other data)
};

// A large answer to another client, handed over in steps as it deletes each one.
struct OutgoingTransfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    int format;
    // A copy, so the transfer can finish after the selection is lost or replaced.
    std::string data;
    size_t offset = 0;
    SteadyTime last_step;
};

// The data a conversion brought back.
struct Received {
    xcb_atom_t type;
    int format;
    std::string data;
};

class X11Clipboard final : public Clipboard {
public:
    X11Clipboard(xcb_connection_t* connection, xcb_window_t root, X11ClipboardLimits limits)
        : m_connection(connection)
        , m_limits(limits)
        , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        m_window = xcb_generate_id(m_connection);
        // Without this mask the window would get no property events, on which server_time() and
        // INCR answers depend.
        uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, 0, m_window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
            XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        // Resolved before the thread starts; later atom() reads the table without asking the
        // server.
        for (auto& [name, atom] : m_atoms)
            atom = intern(name);
        for (size_t i = 0; i < std::size(m_data_properties); ++i)
            m_data_properties[i] = intern("_ORR_CLIPBOARD_DATA_" + std::to_string(i));
        xcb_flush(m_connection);
        // The limit is counted in units of 4 bytes, and 1024 bytes are left free for the rest of
        // the request: 65535 units are 262140 bytes and give steps of 261116. Much larger limits
        // are held at 262144.
        uint32_t max_request_bytes = xcb_get_maximum_request_length(m_connection) * 4;
        m_step_bytes = std::min<size_t>(256 * 1024, max_request_bytes > 4096 ? max_request_bytes - 1024 : 3072);
        m_thread = std::thread([this] { serve(); });
    }

    ~X11Clipboard() override
    {
        // The order matters: the thread must have ended before its eventfd and connection are
        // closed. wake() brings it out of a poll() that may have no timeout.
        m_stopping = true;
        wake();
        m_thread.join();
        ::close(m_wake);
        xcb_disconnect(m_connection);
    }

    std::string read_text() override
    {
        return call<std::string>([this](SteadyTime deadline) { return read_text_now(deadline); }, "");
    }

    std::string read_primary_text() override
    {
        return call<std::string>([this](SteadyTime deadline) { return read_text_now(deadline, "PRIMARY"); }, "");
    }

    // The text is copied into the closure, since the caller may give up waiting before the closure
    // runs. No failure is reported.
    void write_text(const std::string& text) override
    {
        (void)call<bool>(
            [this, text](SteadyTime deadline) { return take_selection(text_items(text), text, true, deadline); },
            false);
    }

    ClipboardSnapshot save() override
    {
        return call<ClipboardSnapshot>([this](SteadyTime deadline) { return save_now(deadline); }, {});
    }

    void restore(const ClipboardSnapshot& snapshot) override
    {
        // A snapshot without items is text alone, so it goes back in as written text; an empty
        // text takes the selection too.
        if (snapshot.items.empty()) {
            write_text(snapshot.text);
            return;
        }
        (void)call<bool>(
            [this, snapshot](SteadyTime deadline) {
                // Snapshots carry names, not atoms, because an atom's number has a meaning only on
                // the server that gave it out.
                std::vector<HeldItem> items;
                for (const auto& item : snapshot.items)
                    items.push_back({ intern(item.target), intern(item.type), item.format, item.data });
                return take_selection(std::move(items), snapshot.text, false, deadline);
            },
            false);
    }

private:
    // ---- Calls from other threads -------------------------------------------------------------

    // Runs `operation` on the service thread and waits for it a little past its own deadline;
    // `fallback` when the thread does not answer in time (it never should).
    template <typename T> T call(std::function<T(SteadyTime)> operation, T fallback)
    {
        struct Slot {
            std::mutex mutex;
            std::condition_variable done;
            std::optional<T> value;
        };
        // Shared by the caller and the closure, so the closure can still store its value after the
        // caller has given up. A write given up on may therefore still take effect.
        auto slot = std::make_shared<Slot>();
        {
            std::lock_guard lock(m_tasks_mutex);
            m_tasks.push_back([this, slot, operation = std::move(operation)] {
                // The deadline counts from the start of the operation, not from its queueing.
                T value = operation(std::chrono::steady_clock::now() + m_limits.operation_timeout);
                std::lock_guard slot_lock(slot->mutex);
                slot->value = std::move(value);
                slot->done.notify_all();
            });
        }
        wake();
        std::unique_lock lock(slot->mutex);
        // Queued calls run one after another, so a call may wait for the ones before it.
        auto limit = m_limits.operation_timeout * 3;
        if (!slot->done.wait_for(lock, limit, [&] { return slot->value.has_value(); }))
            return fallback;
        return std::move(*slot->value);
    }

    void wake()
    {
        uint64_t one = 1;
        (void)::write(m_wake, &one, sizeof one);
    }

    // ---- The service thread --------------------------------------------------------------------

    void serve()
    {
        // Tasks come first, so the idle pump() is entered only when the queue was seen empty. A
        // task queued just after that makes the eventfd readable, and poll() returns at once.
        while (!m_stopping && !xcb_connection_has_error(m_connection)) {
            std::function<void()> task;
            {
                std::lock_guard lock(m_tasks_mutex);
                if (!m_tasks.empty()) {
                    task = std::move(m_tasks.front());
                    m_tasks.pop_front();
                }
            }
            if (task) {
                task();
                continue;
            }
            pump(std::nullopt, [] { return false; });
        }
        // Answer what is still queued, so no caller waits for its timeout.
        std::deque<std::function<void()>> left;
        {
            std::lock_guard lock(m_tasks_mutex);
            left.swap(m_tasks);
        }
        // With the stop flag set or the connection broken, pump() no longer waits, so these tasks
        // do not run to their deadlines.
        for (auto& task : left)
            task();
    }

    // Handles events until `done()` holds, the deadline passes, or (with no deadline) a call or a
    // stop request arrives. True when `done()` held.
    bool pump(std::optional<SteadyTime> deadline, const std::function<bool()>& done)
    {
        while (true) {
            // xcb may have read events into its own queue while waiting for a reply, and poll()
            // does not signal those, so the queue is emptied first.
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                handle(event);
                std::free(event);
            }
            // Tested before the stop flag and the deadline, so an answer that has already arrived
            // still counts.
            if (done())
                return true;
            if (m_stopping || xcb_connection_has_error(m_connection))
                return false;
            drop_stalled_transfers();
            int timeout = -1;
            if (deadline) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    *deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0)
                    return false;
                // The cast drops fractions, so 1 ms is added: 2.7 ms left becomes 2 and waits 3,
                // rather than waking just short of the deadline.
                timeout = static_cast<int>(left.count()) + 1;
            }
            // While steps are owed to other clients the wait is cut to one second, so that
            // drop_stalled_transfers() runs even if no event comes.
            if (!m_transfers.empty())
                timeout = timeout < 0 ? 1000 : std::min(timeout, 1000);
            pollfd fds[2] = { { xcb_get_file_descriptor(m_connection), POLLIN, 0 }, { m_wake, POLLIN, 0 } };
            if (::poll(fds, 2, timeout) < 0 && errno != EINTR)
                return false;
            if (fds[1].revents) {
                // Reading sets the eventfd back to zero. During an operation nothing more is
                // needed: the new task stays queued, and serve() looks there before it goes idle
                // again.
                uint64_t count = 0;
                (void)::read(m_wake, &count, sizeof count);
                if (!deadline)
                    return false;
            }
        }
    }

    void handle(xcb_generic_event_t* event)
    {
        // The mask removes the bit that marks events sent by other clients; a SelectionNotify from
        // the owner comes that way.
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST:
            answer_request(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            break;
        case XCB_SELECTION_CLEAR: {
            auto* clear = reinterpret_cast<xcb_selection_clear_event_t*>(event);
            // A clear older than our taking belongs to an earlier ownership: with `since` at 500,
            // one stamped 400 is ignored.
            if (clear->selection == atom("CLIPBOARD") && m_held && clear->time >= m_held->since)
                m_held.reset();
            break;
        }
        case XCB_SELECTION_NOTIFY: {
            auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            if (notify->requestor == m_window)
                m_notify = *notify;
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (change->window == m_window) {
                // Only the current conversion's property counts, so a write into another one does
                // not pass for an INCR step.
                if (change->atom == m_property && change->state == XCB_PROPERTY_NEW_VALUE)
                    ++m_new_values;
                if (change->atom == atom("_ORR_CLIPBOARD_TIME"))
                    m_time_stamp = change->time;
            } else if (change->state == XCB_PROPERTY_DELETE) {
                // Another client deleted a property on its window, which is how it asks for the
                // next INCR step.
                continue_transfer(change->window, change->atom);
            }
            break;
        }
        default:
            break; // errors of requests whose requestor went away, and the rest
        }
    }

    // ---- Asking the owner ------------------------------------------------------------------

    xcb_window_t owner(std::string_view selection = "CLIPBOARD")
    {
        auto* reply = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, atom(selection)), nullptr);
        xcb_window_t window = reply ? reply->owner : XCB_NONE;
        std::free(reply);
        return window;
    }

    struct Property {
        xcb_atom_t type = XCB_NONE;
        int format = 0;
        std::string data;
        bool too_large = false;
    };

    // Reads the answer in m_property and deletes it. In an INCR transfer the deletion is what asks
    // the owner for the next step, so each step must be taken exactly once.
    Property take_property()
    {
        Property property;
        xcb_atom_t name = m_property;
        // First only its size, so an answer past the cap is never read into memory.
        auto* head = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
        if (!head)
            return property;
        property.type = head->type;
        property.format = head->format;
        // As a length of 0 was asked for, bytes_after is the whole size in bytes.
        uint32_t size = head->bytes_after;
        std::free(head);
        if (size > m_limits.max_bytes) {
            property.too_large = true;
            // The first read did not delete, so the refused data is removed from the server here.
            xcb_delete_property(m_connection, m_window, name);
            xcb_flush(m_connection);
            return property;
        }
        // The length is asked in units of 4 bytes, rounded up: 10 bytes need 3 units. The 1 makes
        // the server delete the property once it is read to its end.
        auto* reply = xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 1, m_window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, (size + 3) / 4), nullptr);
        if (reply) {
            auto* bytes = static_cast<const char*>(xcb_get_property_value(reply));
            int length = xcb_get_property_value_length(reply); // in bytes, whatever the format
            property.data.assign(bytes, bytes + std::max(length, 0));
            std::free(reply);
        }
        return property;
    }

    // Asks the owner for `target`; none when it refuses, fails to answer by the deadline, or the
    // answer passes the cap.
    std::optional<Received> convert(xcb_atom_t target, SteadyTime deadline, std::string_view selection = "CLIPBOARD")
    {
        // A property of its own for each conversion: an owner whose answer we gave up on may still
        // write into the last one.
        m_property = m_data_properties[m_next_property++ % std::size(m_data_properties)];
        xcb_atom_t property = m_property;
        // The properties are used in turn, so this one may still hold something written late for
        // its previous use.
        xcb_delete_property(m_connection, m_window, property);
        m_notify.reset();
        xcb_convert_selection(m_connection, m_window, atom(selection), target, property, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        if (!pump(deadline, [&] { return m_notify && m_notify->target == target && m_notify->property == property; }))
            return std::nullopt;
        if (m_notify->property == XCB_NONE)
            return std::nullopt;

        // The INCR marker itself raised the count, so it is cleared. This has to come before
        // take_property(), whose deletion lets the owner write the first step.
        m_new_values = 0;
        Property first = take_property();
        if (first.too_large)
            return std::nullopt;
        if (first.type != atom("INCR"))
            return Received { first.type, first.format, std::move(first.data) };

        // INCR: the owner writes the data step by step, each after we deleted the last one, and
        // ends with an empty step.
        Received received { XCB_NONE, 8, {} };
        while (true) {
            if (!pump(deadline, [&] { return m_new_values > 0; }))
                return std::nullopt;
            --m_new_values;
            Property step = take_property();
            // The cap is checked against the running total, as each step alone may be small.
            if (step.too_large || received.data.size() + step.data.size() > m_limits.max_bytes)
                return std::nullopt;
            if (step.data.empty())
                return received;
            // The real type comes with the steps; the first answer only said INCR.
            received.type = step.type;
            received.format = step.format;
            received.data += step.data;
        }
    }

    // Whether we still hold the selection: asked of the server, since another client's taking it
    // may not have reached us as an event yet.
    bool still_held()
    {
        if (m_held && owner() != m_window)
            m_held.reset();
        return m_held.has_value();
    }

    // The text of `selection`: CLIPBOARD, which the service may hold itself, or PRIMARY, which
    // it never takes.
    std::string read_text_now(SteadyTime deadline, std::string_view selection = "CLIPBOARD")
    {
        if (selection == "CLIPBOARD" && still_held())
            return m_held->text;
        // Without an owner no data can come, so no time is spent waiting for it.
        if (owner(selection) == XCB_NONE)
            return "";
        // The type names the encoding, whatever was asked for.
        if (auto utf8 = convert(atom("UTF8_STRING"), deadline, selection)) {
            if (utf8->type == atom("STRING"))
                return latin1_to_utf8(utf8->data);
            // An answer of a type other than STRING is taken as UTF-8, and bytes that are not
            // valid UTF-8 give an empty text.
            return is_valid_utf8(utf8->data) ? utf8->data : "";
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return "";
        if (auto latin1 = convert(atom("STRING"), deadline, selection))
            return latin1_to_utf8(latin1->data);
        return "";
    }

    std::vector<xcb_atom_t> offered_targets(SteadyTime deadline)
    {
        std::vector<xcb_atom_t> targets;
        auto answer = convert(atom("TARGETS"), deadline);
        // Atoms come in format 32, 4 bytes each in the reply: 20 bytes are 5 targets. Another
        // format cannot be read as atoms, so the list stays empty.
        if (!answer || answer->format != 32)
            return targets;
        size_t count = answer->data.size() / 4;
        targets.resize(count);
        std::memcpy(targets.data(), answer->data.data(), count * 4);
        return targets;
    }

    // Saves items only when a target beyond plain text is offered; otherwise the snapshot has text
    // and no items, which restore() hands to write_text(). An owner that gives no target list is
    // treated as having text alone. All conversions share the one deadline.
    ClipboardSnapshot save_now(SteadyTime deadline)
    {
        if (still_held())
            return held_snapshot();
        if (owner() == XCB_NONE)
            return {};
        std::vector<xcb_atom_t> targets = offered_targets(deadline);
        std::vector<std::pair<xcb_atom_t, std::string>> data_targets;
        bool more_than_text = false;
        for (xcb_atom_t target : targets) {
            std::string name = atom_name(target);
            if (name.empty() || is_one_of(name, meta_targets))
                continue;
            if (!is_one_of(name, text_targets))
                more_than_text = true;
            data_targets.emplace_back(target, std::move(name));
        }
        if (!more_than_text)
            return { read_text_now(deadline), {} };

        ClipboardSnapshot snapshot;
        size_t total = 0;
        for (const auto& [target, name] : data_targets) {
            auto received = convert(target, deadline);
            if (!received)
                continue;
            total += received->data.size();
            // convert() caps each answer, this caps their sum: with a cap of 100, answers of 60
            // and 50 pass singly but reach 110, and then only the text is saved.
            if (total > m_limits.max_bytes)
                return { read_text_now(deadline), {} };
            snapshot.items.push_back({ name, atom_name(received->type), received->format, std::move(received->data) });
        }
        snapshot.text = text_of(snapshot.items);
        return snapshot;
    }

    ClipboardSnapshot held_snapshot()
    {
        ClipboardSnapshot snapshot { m_held->text, {} };
        // Without items restore() goes through write_text(), which builds the same forms again.
        if (m_held->text_only)
            return snapshot;
        for (const auto& item : m_held->items)
            snapshot.items.push_back({ atom_name(item.target), atom_name(item.type), item.format, item.data });
        return snapshot;
    }

    static std::string text_of(const std::vector<ClipboardItem>& items)
    {
        // UTF8_STRING decides when it is present, even if its bytes are invalid and give an empty
        // text; STRING is looked at only without it.
        for (const auto& item : items) {
            if (item.target == "UTF8_STRING")
                return is_valid_utf8(item.data) ? item.data : "";
        }
        for (const auto& item : items) {
            if (item.target == "STRING")
                return latin1_to_utf8(item.data);
        }
        return "";
    }

    // ---- Holding the selection ------------------------------------------------------------------

    std::vector<HeldItem> text_items(const std::string& text)
    {
        xcb_atom_t utf8 = atom("UTF8_STRING");
        // STRING is Latin-1 by convention, so characters beyond it are lost in that form. TEXT
        // leaves the encoding to the owner, and the type of the answer names it, here UTF8_STRING.
        return {
            { utf8, utf8, 8, text },
            { atom("STRING"), atom("STRING"), 8, utf8_to_latin1(text) },
            { atom("TEXT"), utf8, 8, text },
        };
    }

    // A server time for taking the selection: the stamp of a property change on our window.
    std::optional<xcb_timestamp_t> server_time(SteadyTime deadline)
    {
        // Cleared first so that an older stamp cannot end the wait. Appending 0 bytes leaves the
        // property's data as it is but still raises the event whose time handle() stores.
        m_time_stamp.reset();
        xcb_change_property(
            m_connection, XCB_PROP_MODE_APPEND, m_window, atom("_ORR_CLIPBOARD_TIME"), XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(m_connection);
        if (!pump(deadline, [&] { return m_time_stamp.has_value(); }))
            return std::nullopt;
        return m_time_stamp;
    }

    bool take_selection(std::vector<HeldItem> items, std::string text, bool text_only, SteadyTime deadline)
    {
        size_t total = 0;
        for (const auto& item : items)
            total += item.data.size();
        // Every form counts: 10 bytes of ASCII text are held three times and count as 30. Past the
        // cap the selection is not touched.
        if (total > m_limits.max_bytes)
            return false;
        auto time = server_time(deadline);
        if (!time)
            return false;
        xcb_set_selection_owner(m_connection, m_window, atom("CLIPBOARD"), *time);
        // The server ignores a request stamped earlier than the last change of owner and sends no
        // error, so the outcome has to be asked for. owner() handles no events, so a request that
        // arrives in between is answered only after m_held has the new data.
        if (owner() != m_window) {
            m_held.reset();
            return false;
        }
        m_held = Held { *time, std::move(items), std::move(text), text_only };
        return true;
    }

    void answer_request(const xcb_selection_request_event_t& request)
    {
        // Old clients may name no property; the target's atom then serves as one.
        xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
        bool answered = false;
        // A request stamped before we took the selection concerns an earlier owner and is refused.
        // XCB_CURRENT_TIME carries no time to compare, so it passes.
        bool ours = m_held && request.selection == atom("CLIPBOARD") && request.owner == m_window
            && (request.time == XCB_CURRENT_TIME || request.time >= m_held->since);
        if (ours) {
            if (request.target == atom("TARGETS")) {
                // Named here because text_items() and save_now() do not put these two among the
                // items.
                std::vector<xcb_atom_t> targets = { atom("TARGETS"), atom("TIMESTAMP") };
                for (const auto& item : m_held->items)
                    targets.push_back(item.target);
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                    static_cast<uint32_t>(targets.size()), targets.data());
                answered = true;
            } else if (request.target == atom("TIMESTAMP")) {
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER,
                    32, 1, &m_held->since);
                answered = true;
            } else {
                for (const auto& item : m_held->items) {
                    if (item.target != request.target)
                        continue;
                    send_item(request.requestor, property, item);
                    answered = true;
                    break;
                }
            }
        }
        xcb_selection_notify_event_t notify {};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        // XCB_NONE tells the requestor that it was refused. The event is sent after the data is
        // written, since the requestor reads the property when the event arrives.
        notify.property = answered ? property : XCB_NONE;
        xcb_send_event(
            m_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_flush(m_connection);
    }

    void send_item(xcb_window_t requestor, xcb_atom_t property, const HeldItem& item)
    {
        // Property lengths are counted in units: format 32 means 4 bytes, so 12 bytes of data are
        // a length of 3. A format of 0 gives 1, which keeps the divisions valid.
        int unit = std::max(item.format / 8, 1);
        if (item.data.size() <= m_step_bytes) {
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, item.type, item.format,
                static_cast<uint32_t>(item.data.size() / unit), item.data.data());
            return;
        }
        // Too large for one request: announce the size, then hand it over step by step.
        uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Listening must start before the INCR property is written, or the deletion that asks for
        // the first step could be missed.
        xcb_change_window_attributes(m_connection, requestor, XCB_CW_EVENT_MASK, &events);
        uint32_t size = static_cast<uint32_t>(item.data.size());
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, atom("INCR"), 32, 1, &size);
        // A new request for the same window and property replaces an unfinished one; otherwise
        // continue_transfer() would find the old data first.
        std::erase_if(
            m_transfers, [&](const OutgoingTransfer& t) { return t.requestor == requestor && t.property == property; });
        m_transfers.push_back(
            { requestor, property, item.type, item.format, item.data, 0, std::chrono::steady_clock::now() });
    }

    void continue_transfer(xcb_window_t requestor, xcb_atom_t property)
    {
        for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it) {
            if (it->requestor != requestor || it->property != property)
                continue;
            int unit = std::max(it->format / 8, 1);
            // A step holds whole units and at most m_step_bytes. With steps of 262144, data of
            // 600000 bytes goes out as 262144, 262144, 75712 and then 0, the empty step that marks
            // the end.
            size_t step = std::min(m_step_bytes - m_step_bytes % unit, it->data.size() - it->offset);
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, it->type, it->format,
                static_cast<uint32_t>(step / unit), it->data.data() + it->offset);
            it->offset += step;
            // Restarts the time that drop_stalled_transfers() allows for the next deletion.
            it->last_step = std::chrono::steady_clock::now();
            xcb_flush(m_connection);
            // The empty step that ends the transfer has been written once nothing was left.
            if (step == 0) {
                uint32_t none = XCB_EVENT_MASK_NO_EVENT;
                xcb_change_window_attributes(m_connection, requestor, XCB_CW_EVENT_MASK, &none);
                m_transfers.erase(it);
            }
            return;
        }
    }

    // A client that stops taking its steps is given up on.
    void drop_stalled_transfers()
    {
        auto now = std::chrono::steady_clock::now();
        std::erase_if(
            m_transfers, [&](const OutgoingTransfer& t) { return now - t.last_step > std::chrono::seconds(5); });
    }

    // ---- Atoms ------------------------------------------------------------------------------------

    xcb_atom_t intern(std::string_view name)
    {
        // The 0 makes the server create the atom if it does not exist yet. Each call waits for a
        // reply, which is why fixed names are looked up once.
        auto* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
        xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    }

    // Looks only in m_atoms: a name missing there gives XCB_NONE, so a new name must be added to
    // the table first.
    xcb_atom_t atom(std::string_view name) const
    {
        for (const auto& [known, value] : m_atoms) {
            if (known == name)
                return value;
        }
        return XCB_NONE;
    }

    std::string atom_name(xcb_atom_t value)
    {
        if (value == XCB_NONE)
            return {};
        // An atom keeps its name, so each is asked for once. A failed lookup is kept too, as an
        // empty name, and save_now() passes over such a target.
        auto cached = m_names.find(value);
        if (cached != m_names.end())
            return cached->second;
        auto* reply = xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, value), nullptr);
        std::string name;
        if (reply) {
            name.assign(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
            std::free(reply);
        }
        m_names[value] = name;
        return name;
    }

    xcb_connection_t* m_connection;
    X11ClipboardLimits m_limits;
    int m_wake;
    xcb_window_t m_window = XCB_NONE;
    size_t m_step_bytes = 0;
    std::pair<std::string_view, xcb_atom_t> m_atoms[9] = {
        { "CLIPBOARD", XCB_NONE },
        { "PRIMARY", XCB_NONE },
        { "TARGETS", XCB_NONE },
        { "TIMESTAMP", XCB_NONE },
        { "UTF8_STRING", XCB_NONE },
        { "STRING", XCB_NONE },
        { "TEXT", XCB_NONE },
        { "INCR", XCB_NONE },
        { "_ORR_CLIPBOARD_TIME", XCB_NONE },
    };
    xcb_atom_t m_data_properties[4] = {};
    size_t m_next_property = 0;
    std::map<xcb_atom_t, std::string> m_names;

    // Service thread only.
    xcb_atom_t m_property = XCB_NONE; // where the current conversion's answer arrives
    std::optional<Held> m_held;
    std::optional<xcb_selection_notify_event_t> m_notify;
    // New values written to m_property that convert() has not taken yet.
    int m_new_values = 0;
    std::optional<xcb_timestamp_t> m_time_stamp;
    std::vector<OutgoingTransfer> m_transfers;

    std::atomic<bool> m_stopping { false };
    // Guards m_tasks; it is released before a task runs, so other calls can be queued meanwhile.
    std::mutex m_tasks_mutex;
    std::deque<std::function<void()>> m_tasks;
    std::thread m_thread;
};

} // namespace

// Opens a connection for the clipboard alone. On success the X11Clipboard owns it and disconnects
// it in its destructor; the error paths close it here.
Result<std::unique_ptr<Clipboard>> make_x11_clipboard(X11ClipboardLimits limits)
{
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
    // xcb_connect() returns an object even when it fails, and that object still has to be
    // released.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return Error("cannot connect to the X display for the clipboard");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The number comes from the display name: ":0.1" gives 1, so the iterator moves one screen on.
    for (int i = 0; i < screen_number && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return Error("the X display has no screen for the clipboard");
    }
    return std::unique_ptr<Clipboard>(std::make_unique<X11Clipboard>(connection, screens.data->root, limits));
}

} // namespace orr::platform::linux_backend
