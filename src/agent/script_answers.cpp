/*
 * Turns raw process output into usable text: successful_output lets only a successful run through
 * to decoded_trimmed, and script_value drops the answers that mean nothing.
 */
#include "agent/script_answers.h"

#include "core/unicode.h"

namespace orr::agent {

std::string decoded_trimmed(std::string_view bytes)
{
    return std::string(trim_white_space(decode_lossy(bytes)));
}

std::optional<std::string> script_value(std::string_view text)
{
    std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty() || trimmed == "missing value")
        return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> successful_output(const Result<platform::ProcessOutput>& outcome)
{
    // The error test comes first, because only a result without an error has an output to ask.
    if (outcome.is_error() || !outcome.value().succeeded())
        return std::nullopt;
    return decoded_trimmed(outcome.value().stdout_bytes);
}

} // namespace orr::agent
