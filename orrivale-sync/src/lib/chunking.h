// Cutting a transcript into upload chunks, the digests of its prefixes, and what to do after a
// conflict answer. Pure functions over byte offsets into the text.
#pragma once

#include "core/encoding.h"
#include "orrivale-sync/src/lib/upload_answer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orrivale_sync {

inline constexpr uint64_t chunk_window_bytes = 8'388'608;

// The end offsets of the chunks from `start` to the end of `text`, increasing, never empty, the
// last one the text's length. Each chunk but the last ends just after a newline and holds at most
// `max` bytes, unless its window holds no newline: then it runs on to the next newline (or the
// end). The rest becomes the last chunk once it is at most `max` bytes long.
std::vector<uint64_t> chunk_ends(std::string_view text, uint64_t start, uint64_t max);

struct PlanResume {
    uint64_t size = 0;
    std::string fingerprint;
    bool operator==(const PlanResume&) const = default;
};
struct PlanRestartReplace {
    bool operator==(const PlanRestartReplace&) const = default;
};
struct PlanRestartRewrite {
    bool operator==(const PlanRestartRewrite&) const = default;
};
struct PlanTreatAsStored {
    bool operator==(const PlanTreatAsStored&) const = default;
};
using ConflictPlan = std::variant<PlanResume, PlanRestartReplace, PlanRestartRewrite, PlanTreatAsStored>;

// `replace_from_scratch`: the refused chunk was sent as "replace" (no base, not rewriting).
ConflictPlan conflict_resume(std::string_view text, bool replace_from_scratch, std::optional<ConflictDetail> detail);

// Digests of growing prefixes of one text with a single SHA-256 pass: asking for increasing end
// offsets hashes each byte once; asking for a shorter prefix than the last starts over from 0.
class PrefixFingerprints {
public:
    explicit PrefixFingerprints(std::string_view text) : m_text(text) {}
    // The lower-case hex digest of text[0, end).
    std::string through(uint64_t end);

private:
    std::string_view m_text;
    orr::Sha256 m_hash;
    uint64_t m_hashed = 0;
};

// "{mtime:.6}:{size}": the version text of a transcript.
std::string trace_version(double mtime, uint64_t size);

} // namespace orrivale_sync
