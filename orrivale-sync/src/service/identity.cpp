/*
 * Reads the stored device identity or makes and saves a new one, and renders an identity as JSON.
 * Loading passes the file's text through the parser; when that yields nothing usable, a name is
 * derived from the host, a key is drawn from the caller's source, the folder is created and the
 * rendered text replaces the file. The parser must accept what the file renderer writes, or each
 * load would replace the key.
 */
#include "orrivale-sync/service/identity.h"
#include "orrivale-sync/io/file_read.h"

#include "core/unicode.h"
#include "orrivale-sync/io/file_write.h"
#include "orrivale-sync/json/json_reader.h"
#include "orrivale-sync/json/json_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace orrivale_sync {

std::string identity_file_text(const DeviceIdentity& identity)
{
    std::string out = "{\n  \"installation_key\": ";
    append_json_string(out, identity.installation_key);
    out += ",\n  \"name\": ";
    append_json_string(out, identity.name);
    out += ",\n  \"platform\": ";
    append_json_string(out, identity.platform);
    out += "\n}";
    return out;
}

std::string identity_compact_json(const DeviceIdentity& identity)
{
    JsonWriter writer;
    writer.begin_object()
        .key("installation_key")
        .string(identity.installation_key)
        .key("name")
        .string(identity.name)
        .key("platform")
        .string(identity.platform)
        .end_object();
    return std::move(writer).take();
}

std::optional<DeviceIdentity> parse_identity_file(std::string_view text)
{
    if (!orr::is_valid_utf8(text))
        return std::nullopt;
    auto node = parse_json_strict(text, record_max_depth);
    if (node.is_error())
        return std::nullopt;
    auto reader = RecordReader::open(node.value(), "DeviceIdentity", { "installation_key", "name", "platform" });
    if (reader.is_error())
        return std::nullopt;
    DeviceIdentity identity;
    // `targets` and `fields` are paired by index, so a new member needs an entry at the same
    // position in both, in the name list given to `open`, and in the loop bound.
    std::string* targets[] = { &identity.installation_key, &identity.name, &identity.platform };
    const char* fields[] = { "installation_key", "name", "platform" };
    for (size_t i = 0; i < 3; ++i) {
        auto member = reader.value().required(fields[i]);
        if (member.is_error())
            return std::nullopt;
        auto value = read_string(*member.value());
        if (value.is_error())
            return std::nullopt;
        *targets[i] = value.release_value();
    }
    return identity;
}

// "studio.local" gives "studio", and a name without a dot is kept whole because `substr` clamps
// the length. ".local" has an empty first label and gives the fallback.
std::string device_name_from_host(const std::optional<std::string>& host_name, const std::string& fallback)
{
    if (!host_name || !orr::is_valid_utf8(*host_name))
        return fallback;
    std::string_view name = *host_name;
    std::string_view label = name.substr(0, name.find('.'));
    if (orr::trim_white_space(label).empty())
        return fallback;
    return std::string(label);
}

namespace {

// mkdir -p with 0777 reduced by the umask; an existing folder is fine.
orr::Result<void> create_folders(const std::filesystem::path& folder)
{
    // Grows the path one component at a time: "/a/b" tries "/a", then "/a/b", with the root
    // skipped.
    std::filesystem::path partial;
    for (const auto& component : folder) {
        partial /= component;
        if (partial == partial.root_path())
            continue;
        if (::mkdir(partial.c_str(), 0777) == 0)
            continue;
        // `errno` is saved before `stat`, which may overwrite it. `stat` follows symbolic links,
        // so a link to a folder is accepted, while a plain file in the way is reported as ENOTDIR.
        int saved = errno;
        struct stat info { };
        if (saved == EEXIST && ::stat(partial.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        return orr::Error(std::strerror(saved == EEXIST ? ENOTDIR : saved));
    }
    return {};
}

} // namespace

orr::Result<DeviceIdentity> load_or_create_identity(
    const std::filesystem::path& data_dir, const std::string& default_device_name, const IdentitySources& sources)
{
    std::filesystem::path path = data_dir / identity_file_name;
    if (auto text = read_whole_file(path)) {
        if (auto stored = parse_identity_file(*text); stored && !stored->installation_key.empty())
            return *stored;
    }

    DeviceIdentity identity;
    identity.name = device_name_from_host(sources.host_name(), default_device_name);
    identity.installation_key = sources.new_uuid();
    identity.platform = "macos";

    // The folder must exist before the file is written into it. A failure here or in the write
    // returns an error, so no caller gets a key that was not stored.
    if (auto created = create_folders(data_dir); created.is_error())
        return orr::Error("could not create " + data_dir.string() + ": " + created.error().message());
    auto written = replace_file_contents(path, identity_file_text(identity), sources.before_rename);
    if (written.is_error())
        return orr::Error("could not persist device identity: " + written.error().message());
    return identity;
}

} // namespace orrivale_sync
