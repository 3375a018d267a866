// The temporary files of the agent's screenshots: writing a picture as PNG, the shrinking step,
// reading a file back, removing it.
//
// Files live in a directory only this user can enter. Every name new_path gives is unique to
// that call (overlapping captures never meet) and is created exclusively, never through a
// link, readable by this user alone. Callers remove their files once they have read them.
//
// Blocking file work, safe from any thread; callers run it on the blocking pool or a task.
#pragma once

#include "core/result.h"
#include "platform/api/screen.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orr::platform {

class CaptureFiles {
public:
    virtual ~CaptureFiles() = default;

    // A fresh path for a PNG file named after `stem` ("orrivale_cap_s"); nothing is created
    // yet. Fails when the private directory cannot be had.
    virtual Result<std::string> new_path(std::string_view stem) = 0;
    // Creates `path` and writes `image` (not null) into it as PNG. Fails when the file cannot
    // be created or written (then nothing is left at `path`). The picture may be kept in memory
    // until the file is removed, so that shrinking need not read it back.
    virtual Result<void> write_png(const std::string& path, ImageRef image) = 0;
    // Writes to `scaled` a copy of the PNG at `full` whose longer side is at most `limit`
    // pixels, the aspect ratio kept. A picture that fits already is not copied, and any
    // failure leaves `scaled` missing; either way the caller reads `full` instead.
    virtual void shrink(const std::string& full, uint32_t limit, const std::string& scaled) = 0;
    virtual bool exists(const std::string& path) = 0;
    // The whole file. Errors carry the system's text ("No such file or directory (os error 2)").
    virtual Result<std::string> read(const std::string& path) = 0;
    // Removes the file if it is there; errors are ignored.
    virtual void remove(const std::string& path) = 0;
};

} // namespace orr::platform
