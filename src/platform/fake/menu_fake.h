// Recording stand-ins for the menu bar and page zoom (platform/api/menu.h).
#pragma once

#include "platform/api/menu.h"
#include "platform/api/window.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orr::platform::fake {

// Keeps successful installs in order and holds one item handler, the one from the latest success,
// so activate never reaches an earlier handler.
class FakeMenuBarService final : public MenuBarService {
public:
    Result<void> install(Window& window, const MenuBarModel& model, const AboutInfo& about,
        std::function<void(std::string_view)> on_item) override
    {
        // Taking the failure clears it, so it hits one install only. Returning here leaves both
        // the recorded installs and the current handler as they were.
        if (auto failure = std::exchange(m_failure, std::nullopt))
            return Error(*failure);
        installed.push_back({ window.label(), model, about });
        m_on_item = std::move(on_item);
        return {};
    }

    // The next install fails with `message`.
    void fail_next(std::string message) { m_failure = std::move(message); }
    // Activates an application item as the user would.
    void activate(std::string_view id) const
    {
        // Calling an empty std::function throws, so activating before any install does nothing.
        if (m_on_item)
            m_on_item(id);
    }

    struct Installed {
        std::string window;
        MenuBarModel model;
        AboutInfo about;
    };
    std::vector<Installed> installed;

private:
    std::optional<std::string> m_failure;
    std::function<void(std::string_view)> m_on_item;
};

class FakePageZoomControl final : public PageZoomControl {
public:
    struct State {
        double page = 1.0;
        double magnification = 1.0;
        bool pinch_enabled = false;
        // The two factors multiply: page 1.5 with magnification 2.0 gives 3.0.
        double effective() const { return page * magnification; }
    };

    Result<void> set_page_zoom(Window& window, double zoom) override
    {
        // Logged before the failure check, so a failed call still appears here while the stored
        // zoom stays unchanged. std::to_string writes six decimals: 1.5 on "main" logs
        // "set_page_zoom main 1.500000".
        log.push_back("set_page_zoom " + window.label() + " " + std::to_string(zoom));
        if (auto failure = std::exchange(m_zoom_failure, std::nullopt))
            return Error(*failure);
        states[window.label()].page = zoom;
        return {};
    }
    Result<void> reset_magnification(Window& window) override
    {
        log.push_back("reset_magnification " + window.label());
        // Page zoom and the pinch setting are left alone.
        states[window.label()].magnification = 1.0;
        return {};
    }
    Result<void> enable_pinch(Window& window) override
    {
        log.push_back("enable_pinch " + window.label());
        states[window.label()].pinch_enabled = true;
        return {};
    }

    // A finished touchpad pinch by `scale` on the window's web view; nothing unless enabled.
    void pinch(const std::string& label, double scale)
    {
        // An unknown label gets a default entry, with pinch off, so its magnification stays 1.0.
        // Once enabled, pinches accumulate: 2.0 then 1.5 gives 3.0.
        State& state = states[label];
        if (state.pinch_enabled)
            state.magnification *= scale;
    }
    // The next set_page_zoom fails with `message`.
    void fail_next_zoom(std::string message) { m_zoom_failure = std::move(message); }

    std::map<std::string, State> states;
    std::vector<std::string> log;

private:
    std::optional<std::string> m_zoom_failure;
};

} // namespace orr::platform::fake
