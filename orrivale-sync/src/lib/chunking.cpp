/*
 * Chooses where to cut a text for upload, hashes its prefixes and picks a plan after a conflict.
 * Cuts fall after newlines where possible, and a resume point is accepted only at such a boundary
 * and only if the prefix digest matches.
 */
#include "orrivale-sync/src/lib/chunking.h"

#include <charconv>
#include <cstring>

namespace orrivale_sync {

// `start` must not exceed the text's length, or the unsigned subtraction wraps. For "ab\ncd\nef"
// with max 4 the ends are 3, 6 and 8.
std::vector<uint64_t> chunk_ends(std::string_view text, uint64_t start, uint64_t max)
{
    const uint64_t length = text.size();
    std::vector<uint64_t> ends;
    while (length - start > max) {
        std::string_view window = text.substr(start, max);
        uint64_t newline;
        size_t last = window.rfind('\n');
        if (last != std::string_view::npos) {
            newline = start + last;
        } else {
            size_t next = text.find('\n', start + max);
            if (next == std::string_view::npos)
                break;
            newline = next;
        }
        uint64_t end = newline + 1;
        // Stops here because the length is added after the loop and would otherwise appear twice.
        if (end == length)
            break;
        ends.push_back(end);
        start = end;
    }
    ends.push_back(length);
    return ends;
}

ConflictPlan conflict_resume(std::string_view text, bool replace_from_scratch, std::optional<ConflictDetail> detail)
{
    if (!detail)
        return PlanRestartRewrite {};
    const uint64_t length = text.size();
    // Tested first, since the index and prefix below need a size within the text.
    if (detail->expected_size > length) {
        if (replace_from_scratch)
            return PlanTreatAsStored {};
        return PlanRestartReplace {};
    }
    uint64_t size = detail->expected_size;
    bool aligned = size == 0 || text[size - 1] == '\n';
    if (aligned && orr::sha256_hex(text.substr(0, size)) == detail->expected_fingerprint)
        return PlanResume { size, std::move(detail->expected_fingerprint) };
    return PlanRestartRewrite {};
}

std::string PrefixFingerprints::through(uint64_t end)
{
    if (end < m_hashed) {
        m_hash = orr::Sha256();
        m_hashed = 0;
    }
    m_hash.update(m_text.substr(m_hashed, end - m_hashed));
    m_hashed = end;
    // Finishing a snapshot leaves the running hash open for later bytes.
    return m_hash.snapshot().finish_hex();
}

std::string trace_version(double mtime, uint64_t size)
{
    char buffer[128];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, mtime, std::chars_format::fixed, 6);
    std::string out(buffer, ec == std::errc() ? end : buffer);
    out += ':';
    out += std::to_string(size);
    return out;
}

} // namespace orrivale_sync
