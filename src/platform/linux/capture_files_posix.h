// The screenshot files on Linux: a private directory, exclusive creation, PNG through libpng and
// the shrinking step done in this process.
//
// The directory is $XDG_RUNTIME_DIR/orrivale, or com.orrivale.app/private in the user's cache
// folder when the session has no runtime directory. It is made with mode 0700 and refused when
// it is a link or another user's; a looser mode on our own directory is tightened. Files are
// named <stem>.<pid>.<sequence>.png and opened with O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600, so a
// planted file or link makes the write fail instead of being followed or overwritten.
#pragma once

#include "platform/api/capture_files.h"

#include <memory>
#include <string>

namespace orr::platform::linux_backend {

// The private directory for this session's environment (not created here).
std::string private_capture_directory();

// Makes the private directory if missing; refused when it is a link, not a directory or not
// ours. A looser mode on our own directory is tightened to 0700.
Result<void> ensure_private_directory(const std::string& directory);
// Creates `path` exclusively (never through a link, never over an existing file), mode 0600.
Result<void> write_new_file(const std::string& path, const std::string& bytes);

std::unique_ptr<CaptureFiles> make_capture_files(std::string directory = private_capture_directory());

} // namespace orr::platform::linux_backend
