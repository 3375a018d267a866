// The identity of this installation, kept in "local-integration-device.json" in the application
// data folder and sent first in every collector request.
//
// `load_or_create_identity` reads the file on every call (nothing is cached) and returns it as
// stored when it holds the three text members and a non-empty installation key; in every other
// case (missing, unreadable, not UTF-8, not that object) it silently makes a new identity and
// replaces the file atomically. Callers serialise calls (the collector holds a mutex) so two
// first calls cannot create two identities.
#pragma once

#include "core/result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orrivale_sync {

struct DeviceIdentity {
    std::string installation_key;
    std::string name;
    std::string platform;

    bool operator==(const DeviceIdentity&) const = default;
};

inline constexpr const char* identity_file_name = "local-integration-device.json";

// The file form: one member per line, two-space indent, no newline after the closing brace.
std::string identity_file_text(const DeviceIdentity& identity);
// The command reply: one compact object.
std::string identity_compact_json(const DeviceIdentity& identity);
// A stored identity, or none when `text` is not exactly the record (extra members allowed).
std::optional<DeviceIdentity> parse_identity_file(std::string_view text);

// The host name up to its first dot, or `fallback` when the lookup failed, the name is not
// UTF-8, or that first label is empty or only white space. The label is used untrimmed.
std::string device_name_from_host(const std::optional<std::string>& host_name, const std::string& fallback);

struct IdentitySources {
    std::function<std::optional<std::string>()> host_name;
    std::function<std::string()> new_uuid;
    // Between the synced temporary file and its rename (tests stop there).
    std::function<orr::Result<void>(const std::filesystem::path&)> before_rename;
};

// Errors: "could not create {folder}: {system text}", "could not persist device identity: {system text}".
orr::Result<DeviceIdentity> load_or_create_identity(
    const std::filesystem::path& data_dir, const std::string& default_device_name, const IdentitySources& sources);

} // namespace orrivale_sync
