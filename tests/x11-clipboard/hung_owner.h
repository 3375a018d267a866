// A client of the X server that takes the clipboard and never answers a request; it counts the
// requests it gets. Told to, it refuses every request from then on, so that a caller that waits
// for it can end. Its connection is served on a thread of its own.
#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace orr::testing {

// Takes the clipboard on a connection of its own and leaves requests for it unanswered, so tests
// can see how a caller copes. The listener thread counts each request and stores it; requests()
// reads the count from the test's thread. After refuse_from_now_on the stored requests and later
// ones are refused, which frees a waiting caller. Both that call and the destructor set a flag and
// then wake the thread through an eventfd.
class HungOwner {
public:
    HungOwner()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        // Never mapped; it exists because a selection must be owned by a window.
        xcb_create_window(m_connection, 0, m_window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
            XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "CLIPBOARD";
        auto* atom
            = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        xcb_set_selection_owner(m_connection, m_window, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        // A round trip: the reply comes only after the server has handled the ownership request,
        // so the clipboard is taken once the constructor returns.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        m_wake = ::eventfd(0, EFD_CLOEXEC);
        // Started last, as the thread uses the connection and the eventfd.
        m_listener = std::thread([this] { listen(); });
    }
    ~HungOwner()
    {
        // The flag is set before the wake so the loop sees it, and the join comes before the
        // descriptor and connection go away under the thread.
        m_stop = true;
        wake();
        m_listener.join();
        ::close(m_wake);
        xcb_disconnect(m_connection);
    }

    size_t requests() const { return m_requests.load(); }
    void refuse_from_now_on()
    {
        m_refuse = true;
        wake();
    }

private:
    void wake()
    {
        uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }
    void listen()
    {
        std::vector<xcb_selection_request_event_t> unanswered;
        while (!m_stop) {
            pollfd fds[] = { { xcb_get_file_descriptor(m_connection), POLLIN, 0 }, { m_wake, POLLIN, 0 } };
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents & POLLIN) {
                // Reading resets the counter; otherwise poll would return at once from then on.
                uint64_t count = 0;
                (void)!::read(m_wake, &count, sizeof count);
            }
            // Drains everything, since xcb may already hold events that poll on the socket no
            // longer reports.
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                    ++m_requests;
                    // Stored as a copy, because the event is freed below.
                    unanswered.push_back(*reinterpret_cast<xcb_selection_request_event_t*>(event));
                }
                std::free(event);
            }
            if (m_refuse) {
                for (const auto& request : unanswered) {
                    xcb_selection_notify_event_t refusal {};
                    refusal.response_type = XCB_SELECTION_NOTIFY;
                    refusal.time = request.time;
                    refusal.requestor = request.requestor;
                    refusal.selection = request.selection;
                    refusal.target = request.target;
                    // No property tells the requestor that the conversion failed.
                    refusal.property = XCB_NONE;
                    xcb_send_event(m_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                        reinterpret_cast<const char*>(&refusal));
                }
                // Cleared so that each request is refused once.
                unanswered.clear();
                xcb_flush(m_connection);
            }
        }
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_window;
    int m_wake = -1;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_refuse { false };
    std::atomic<size_t> m_requests { 0 };
    std::thread m_listener;
};

} // namespace orr::testing
