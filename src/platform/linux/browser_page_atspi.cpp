#include "platform/linux/browser_page_atspi.h"

#include "core/unicode.h"
#include "platform/linux/atspi_reads.h"

#include <gio/gio.h>

#include <deque>
#include <string_view>

namespace orr::platform::linux_backend {
namespace {

constexpr const char* text_interface = "org.a11y.atspi.Text";
// U+FFFC OBJECT REPLACEMENT CHARACTER: where an embedded object sits in its parent's text.
constexpr std::string_view embedded_mark = "\xEF\xBF\xBC";
// How far the walk for a document goes where the toolkit offers no search.
constexpr int max_walked_objects = 3000;

using SteadyTime = std::chrono::steady_clock::time_point;

std::uint64_t state_bit(AtspiStateType state)
{
    return std::uint64_t(1) << static_cast<unsigned>(state);
}

std::optional<std::string> text_of(AtspiBus& bus, const AccessibleRef& object)
{
    Variant reply = bus.call(object, text_interface, "GetText", g_variant_new("(ii)", 0, -1), "(s)");
    if (!reply)
        return std::nullopt;
    const char* text = nullptr;
    g_variant_get(reply.get(), "(&s)", &text);
    return std::string(text ? text : "");
}

// Roles whose objects start and end a line of text.
bool is_block(std::uint32_t role)
{
    switch (role) {
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_HEADING:
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_TABLE_ROW:
    case ATSPI_ROLE_BLOCK_QUOTE:
    case ATSPI_ROLE_ARTICLE:
    case ATSPI_ROLE_FORM:
    case ATSPI_ROLE_CAPTION:
    case ATSPI_ROLE_FOOTER:
    case ATSPI_ROLE_HEADER:
    case ATSPI_ROLE_LANDMARK:
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_TABLE:
        return true;
    default:
        return false;
    }
}

class TextWalk {
public:
    TextWalk(AtspiBus& bus, std::size_t max_scalars, SteadyTime deadline)
        : m_bus(bus)
        , m_max(max_scalars)
        , m_deadline(deadline)
    {
    }

    void walk(const AccessibleRef& object, int depth)
    {
        if (done() || depth > 64)
            return;
        // The document's text, scrolled out of view or not; only what is hidden is left out.
        std::uint64_t states = states_of(m_bus, object).value_or(0);
        if (!has_state(states, ATSPI_STATE_VISIBLE))
            return;
        std::uint32_t role = role_number(m_bus, object).value_or(ATSPI_ROLE_INVALID);
        std::optional<std::string> text = text_of(m_bus, object);
        if (text && text->find(embedded_mark) == std::string::npos) {
            // All of its text is its own: children (Chromium's text leaves) would only repeat it.
            append(*text);
        } else if (text) {
            // Each mark stands for the next child that is not a text leaf.
            std::vector<AccessibleRef> embedded;
            for (const auto& child : children_of(m_bus, object).value_or(std::vector<AccessibleRef> {})) {
                if (role_number(m_bus, child) != ATSPI_ROLE_STATIC)
                    embedded.push_back(child);
            }
            std::string_view rest = *text;
            size_t next_child = 0;
            while (!done()) {
                size_t mark = rest.find(embedded_mark);
                append(rest.substr(0, mark));
                if (mark == std::string_view::npos)
                    break;
                if (next_child < embedded.size())
                    walk(embedded[next_child++], depth + 1);
                rest.remove_prefix(mark + embedded_mark.size());
            }
        } else {
            for (const auto& child : children_of(m_bus, object).value_or(std::vector<AccessibleRef> {}))
                walk(child, depth + 1);
        }
        if (is_block(role))
            end_line();
    }

    std::string take() { return std::move(m_text); }

private:
    bool done() const { return m_count >= m_max || std::chrono::steady_clock::now() >= m_deadline; }

    void append(std::string_view text)
    {
        if (text.empty() || m_count >= m_max)
            return;
        std::string valid = decode_lossy(text);
        std::string_view part = take_scalars(valid, m_max - m_count);
        m_text += part;
        m_count += count_scalars(part);
    }

    void end_line()
    {
        if (!m_text.empty() && m_text.back() != '\n')
            append("\n");
    }

    AtspiBus& m_bus;
    std::size_t m_max;
    SteadyTime m_deadline;
    std::string m_text;
    std::size_t m_count = 0;
};

// The first showing document below `frame`: the toolkit's search, else a breadth-first walk.
std::optional<AccessibleRef> showing_document(AtspiBus& bus, const AccessibleRef& frame)
{
    if (auto found = matching_descendants(bus, frame, state_bit(ATSPI_STATE_SHOWING), ATSPI_ROLE_DOCUMENT_WEB, 1)) {
        if (!found->empty())
            return found->front();
        return std::nullopt;
    }
    std::deque<AccessibleRef> pending = { frame };
    for (int visited = 0; !pending.empty() && visited < max_walked_objects; ++visited) {
        AccessibleRef object = std::move(pending.front());
        pending.pop_front();
        if (role_number(bus, object) == ATSPI_ROLE_DOCUMENT_WEB
            && has_state(states_of(bus, object).value_or(0), ATSPI_STATE_SHOWING))
            return object;
        for (auto& child : children_of(bus, object).value_or(std::vector<AccessibleRef> {}))
            pending.push_back(std::move(child));
    }
    return std::nullopt;
}

} // namespace

std::optional<AccessibleRef> active_document(AtspiBus& bus, int pid, const std::string& window_title)
{
    if (!bus.connect())
        return std::nullopt;
    auto application = bus.application_of(pid);
    if (!application)
        return std::nullopt;
    std::vector<AccessibleRef> windows = children_of(bus, *application).value_or(std::vector<AccessibleRef> {});
    std::optional<AccessibleRef> chosen;
    for (const auto& window : windows) {
        if (has_state(states_of(bus, window).value_or(0), ATSPI_STATE_ACTIVE)) {
            chosen = window;
            break;
        }
    }
    if (!chosen) {
        for (const auto& window : windows) {
            if (string_property(bus, window, accessible_interface, "Name") == window_title) {
                chosen = window;
                break;
            }
        }
    }
    if (!chosen && !windows.empty())
        chosen = windows.front();
    return chosen ? showing_document(bus, *chosen) : std::nullopt;
}

BrowserPage read_page(AtspiBus& bus, const AccessibleRef& document)
{
    BrowserPage page;
    if (Variant reply = bus.call(document, "org.a11y.atspi.Document", "GetAttributes", nullptr, "(a{ss})")) {
        GVariant* attributes = g_variant_get_child_value(reply.get(), 0);
        const char* value = nullptr;
        for (const char* key : { "DocURL", "URI" }) {
            if (g_variant_lookup(attributes, key, "&s", &value) && value && *value) {
                page.url = value;
                break;
            }
        }
        g_variant_unref(attributes);
    }
    auto name = string_property(bus, document, accessible_interface, "Name");
    if (name && !name->empty())
        page.title = std::move(name);
    return page;
}

std::string page_text(AtspiBus& bus, const AccessibleRef& document, std::size_t max_scalars, SteadyTime deadline)
{
    TextWalk walk(bus, max_scalars, deadline);
    walk.walk(document, 0);
    return walk.take();
}

} // namespace orr::platform::linux_backend
