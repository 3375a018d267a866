/*
 * Collects key and value pairs through chained add calls and turns them into one JSON text only in
 * write().
 */
#include "pelloch_ax/answers.h"

#include "core/json.h"

#include <cmath>

namespace orr::pelloch_ax {

ResultObject& ResultObject::add(std::string key, std::string value)
{
    m_members.emplace_back(std::move(key), std::move(value));
    return *this;
}

ResultObject& ResultObject::add(std::string key, bool value)
{
    m_members.emplace_back(std::move(key), value);
    return *this;
}

ResultObject& ResultObject::add(std::string key, double value)
{
    m_members.emplace_back(std::move(key), value);
    return *this;
}

std::string ResultObject::write() const
{
    // An ordered object, because a plain one would sort the keys. A key added twice keeps its
    // first place and takes the later value: x=1, y=2, x=3 is written as x 3, then y 2.
    ordered_json out = ordered_json::object();
    for (const auto& [key, value] : m_members) {
        if (const double* number = std::get_if<double>(&value)) {
            // The JSON writer would turn a NaN or an infinity into null; such a result cannot be
            // written truthfully.
            if (!std::isfinite(*number))
                return std::string(answer::serialize);
            out[key] = *number;
        } else if (const bool* flag = std::get_if<bool>(&value)) {
            out[key] = *flag;
        } else {
            out[key] = std::get<std::string>(value);
        }
    }
    return dump_json(out);
}

} // namespace orr::pelloch_ax
