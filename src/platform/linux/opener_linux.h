// Showing a file in the desktop's file manager: the FileManager1 service on the session bus
// (ShowItems, which opens a window with the file selected), and `xdg-open` on the folder that
// holds it when no file manager answers. The call is made on a runtime task, so the caller never
// waits for D-Bus activation or a spawn.
#pragma once

#include "core/result.h"
#include "core/runtime.h"
#include "platform/api/opener.h"
#include "platform/api/process.h"

#include <filesystem>
#include <memory>

namespace orr::platform::linux_backend {

std::unique_ptr<Opener> make_file_manager_opener(ProcessRunner& processes, Runtime& runtime);

// The executable this process runs (/proc/self/exe), or the system's error text.
Result<std::filesystem::path> running_executable();

} // namespace orr::platform::linux_backend
