// The application's managed state: one instance per type for the whole process.
//
// Start-up registers, in its fixed order, the state objects the areas provide (the agent's
// state behind its mutex, then the local-integration holder); command bodies and hooks find them
// by type through the application handle. Registration happens only on the main thread during
// start-up, before any reader exists; afterwards the registry never changes, so reading it from
// any thread needs no lock.
#pragma once

#include "core/result.h"

#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace orr::shell {

class ManagedState {
public:
    // Refuses a second registration of the same type, as the state of a type is one object.
    template <typename T> Result<void> manage(std::shared_ptr<T> value, std::string name)
    {
        std::type_index type(typeid(T));
        for (const auto& entry : m_entries)
            if (entry.type == type)
                return Error("state `" + name + "` is already managed");
        m_entries.push_back(Entry { type, std::move(name), std::shared_ptr<void>(std::move(value)) });
        return {};
    }

    // The registered object of type T, or null.
    template <typename T> std::shared_ptr<T> get() const
    {
        std::type_index type(typeid(T));
        for (const auto& entry : m_entries)
            if (entry.type == type)
                return std::static_pointer_cast<T>(entry.value);
        return nullptr;
    }

    // Names in registration order.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& entry : m_entries)
            out.push_back(entry.name);
        return out;
    }

private:
    struct Entry {
        std::type_index type;
        std::string name;
        std::shared_ptr<void> value;
    };
    std::vector<Entry> m_entries;
};

} // namespace orr::shell
