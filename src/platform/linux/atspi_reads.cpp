#include "platform/linux/atspi_reads.h"

#include <gio/gio.h>

#include <iterator>
#include <string_view>

namespace orr::platform::linux_backend {

namespace {

constexpr const char* null_path = "/org/a11y/atspi/null";

std::vector<AccessibleRef> references(GVariant* list)
{
    std::vector<AccessibleRef> out;
    for (gsize i = 0; i < g_variant_n_children(list); ++i) {
        GVariant* child = g_variant_get_child_value(list, i);
        if (auto object = reference(child))
            out.push_back(std::move(*object));
        g_variant_unref(child);
    }
    return out;
}

// The references of a reply of type "(a(so))".
std::vector<AccessibleRef> references_in(const Variant& reply)
{
    GVariant* list = g_variant_get_child_value(reply.get(), 0);
    std::vector<AccessibleRef> out = references(list);
    g_variant_unref(list);
    return out;
}

} // namespace

std::optional<AccessibleRef> reference(GVariant* value)
{
    const char* name = nullptr;
    const char* path = nullptr;
    g_variant_get(value, "(&s&o)", &name, &path);
    if (!name || !*name || !path || std::string_view(path) == null_path)
        return std::nullopt;
    return AccessibleRef { name, path };
}

std::optional<std::uint64_t> states_of(AtspiBus& bus, const AccessibleRef& object)
{
    Variant reply = bus.call(object, accessible_interface, "GetState", nullptr, "(au)");
    if (!reply)
        return std::nullopt;
    GVariant* words = g_variant_get_child_value(reply.get(), 0);
    gsize count = 0;
    const guint32* data = static_cast<const guint32*>(g_variant_get_fixed_array(words, &count, sizeof(guint32)));
    std::uint64_t states = 0;
    if (count >= 1)
        states |= data[0];
    if (count >= 2)
        states |= static_cast<std::uint64_t>(data[1]) << 32;
    g_variant_unref(words);
    return states;
}

bool has_state(std::uint64_t states, AtspiStateType state)
{
    return (states >> static_cast<unsigned>(state)) & 1u;
}

std::optional<std::uint32_t> role_number(AtspiBus& bus, const AccessibleRef& object)
{
    Variant reply = bus.call(object, accessible_interface, "GetRole", nullptr, "(u)");
    if (!reply)
        return std::nullopt;
    guint32 role = 0;
    g_variant_get(reply.get(), "(u)", &role);
    return role;
}

std::optional<std::string> string_property(
    AtspiBus& bus, const AccessibleRef& object, const char* interface, const char* name)
{
    Variant value = bus.property(object, interface, name, "s");
    if (!value)
        return std::nullopt;
    return std::string(g_variant_get_string(value.get(), nullptr));
}

std::optional<int> int_property(AtspiBus& bus, const AccessibleRef& object, const char* interface, const char* name)
{
    Variant value = bus.property(object, interface, name, "i");
    if (!value)
        return std::nullopt;
    return g_variant_get_int32(value.get());
}

std::optional<std::vector<AccessibleRef>> children_of(AtspiBus& bus, const AccessibleRef& object)
{
    Variant reply = bus.call(object, accessible_interface, "GetChildren", nullptr, "(a(so))");
    if (!reply)
        return std::nullopt;
    return references_in(reply);
}

std::optional<std::vector<AccessibleRef>> matching_descendants(
    AtspiBus& bus, const AccessibleRef& root, std::uint64_t states, std::optional<AtspiRole> role, int count)
{
    GVariantBuilder state_words;
    g_variant_builder_init(&state_words, G_VARIANT_TYPE("ai"));
    g_variant_builder_add(&state_words, "i", static_cast<gint32>(states & 0xffffffffu));
    g_variant_builder_add(&state_words, "i", static_cast<gint32>(states >> 32));
    GVariantBuilder role_words;
    g_variant_builder_init(&role_words, G_VARIANT_TYPE("ai"));
    if (role) {
        guint32 words[8] = {};
        if (static_cast<unsigned>(*role) >= 32 * std::size(words))
            return std::nullopt;
        words[*role / 32] |= 1u << (*role % 32);
        for (guint32 word : words)
            g_variant_builder_add(&role_words, "i", static_cast<gint32>(word));
    }
    GVariant* rule = g_variant_new("(aiia{ss}iaiiasib)", &state_words, static_cast<gint32>(ATSPI_Collection_MATCH_ALL),
        nullptr, static_cast<gint32>(ATSPI_Collection_MATCH_ALL), &role_words,
        static_cast<gint32>(role ? ATSPI_Collection_MATCH_ANY : ATSPI_Collection_MATCH_ALL), nullptr,
        static_cast<gint32>(ATSPI_Collection_MATCH_ALL), FALSE);
    Variant reply = bus.call(root, "org.a11y.atspi.Collection", "GetMatches",
        g_variant_new("(@(aiia{ss}iaiiasib)uib)", rule, static_cast<guint32>(ATSPI_Collection_SORT_ORDER_CANONICAL),
            static_cast<gint32>(count), TRUE),
        "(a(so))");
    if (!reply)
        return std::nullopt;
    return references_in(reply);
}

} // namespace orr::platform::linux_backend
