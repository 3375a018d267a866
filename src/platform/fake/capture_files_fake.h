// Capture files held in memory, with scripted failures; every call is recorded in order.
//
// new_path("orrivale_cap") gives "mem/orrivale_cap.<n>.png" with n counting every path handed
// out. A written file holds "png <width>x<height>" and a shrunk one "shrunk <limit> <full
// contents>", unless the test says otherwise. Calls read as "new_path <stem>",
// "write_png <path>", "shrink <full> <limit> <scaled>", "exists <path>", "read <path>",
// "remove <path>". Thread-safe.
#pragma once

#include "platform/api/capture_files.h"

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace orr::platform::fake {

class FakeCaptureFiles final : public CaptureFiles {
public:
    Result<std::string> new_path(std::string_view stem) override;
    Result<void> write_png(const std::string& path, ImageRef image) override;
    void shrink(const std::string& full, uint32_t limit, const std::string& scaled) override;
    bool exists(const std::string& path) override;
    Result<std::string> read(const std::string& path) override;
    void remove(const std::string& path) override;

    // Test side.
    void fail_writes(bool fail);
    // Shrinking leaves the scaled file missing (a missing or failing scaler).
    void skip_shrinking(bool skip);
    // What every write stores instead of its description ("" for an empty file).
    void set_written_contents(std::optional<std::string> contents);
    // Every read fails with this text (none: reads succeed).
    void fail_reads(std::optional<std::string> message);

    std::vector<std::string> calls() const;
    // The files that exist now.
    std::map<std::string, std::string> files() const;

private:
    void record(std::string call);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::map<std::string, std::string> m_files;
    unsigned m_next = 0;
    bool m_fail_writes = false;
    bool m_skip_shrinking = false;
    std::optional<std::string> m_written;
    std::optional<std::string> m_read_failure;
};

} // namespace orr::platform::fake
