/*
 * Builds the JSON request bodies sent to the service and decodes two of its answers. Each builder
 * opens one object, writes the identity members first, then its own members, and takes the
 * finished text from the writer. The decoders parse strictly, open each object as a named record
 * and read its fields one by one. The first error ends the decoding, so a caller gets a complete
 * value or an error, never a partly filled one.
 */
#include "orrivale-sync/service/wire.h"

#include "orrivale-sync/json/json_reader.h"
#include "orrivale-sync/json/json_writer.h"

#include <limits>

namespace orrivale_sync {

namespace {

// Writes members without opening or closing an object, so it must be called between `begin_object`
// and `end_object`.
void identity_members(JsonWriter& writer, const DeviceIdentity& identity)
{
    writer.key("installation_key").string(identity.installation_key);
    writer.key("name").string(identity.name);
    writer.key("platform").string(identity.platform);
}

// A trace and each image of it name the transcript they come from the same way.
template <typename Upload> void trace_members(JsonWriter& writer, const Upload& upload)
{
    // Any type with these five members fits the template; `TraceUpload` and `TraceImageUpload`
    // both use it. A member added here appears in both bodies.
    writer.key("harness").string(upload.harness);
    writer.key("session_id").string(upload.session_id);
    writer.key("project_directory").string(upload.project_directory);
    writer.key("cwd").string(upload.cwd);
    writer.key("source_mtime").float_number(upload.source_mtime);
}

} // namespace

std::string sources_request_body(const DeviceIdentity& identity, const std::vector<std::string>& known_folders)
{
    JsonWriter writer;
    writer.begin_object();
    identity_members(writer, identity);
    writer.key("known_folders").string_array(known_folders);
    writer.end_object();
    return std::move(writer).take();
}

// Convenience form that starts from a fresh string. Both overloads build the body through the same
// code and so cannot drift apart.
std::string trace_upload_body(const DeviceIdentity& identity, const TraceUpload& upload)
{
    std::string out;
    trace_upload_body(identity, upload, out);
    return out;
}

// `out` lends its storage to the writer and receives the finished body at the end, so nothing in
// `identity` or `upload` may point into it. The reserve adds a quarter of the content for escapes
// plus 4096 bytes for the other members: a content of 1,000,000 bytes reserves 1,254,096. It is an
// estimate, not a limit on the body.
void trace_upload_body(const DeviceIdentity& identity, const TraceUpload& upload, std::string& out)
{
    JsonWriter writer(std::move(out));
    // The text's quotation marks are escaped once more in the body.
    writer.reserve(upload.redacted_content.size() + upload.redacted_content.size() / 4 + 4096);
    writer.begin_object();
    identity_members(writer, identity);
    trace_members(writer, upload);
    writer.key("source_size").unsigned_number(upload.source_size);
    writer.key("source_fingerprint").string(upload.source_fingerprint);
    writer.key("sync_mode").string(upload.sync_mode);
    // The two base members describe the state this upload builds on. They go through the optional
    // writers because an upload may have no base.
    writer.key("base_source_size").optional_unsigned(upload.base_source_size);
    writer.key("base_source_fingerprint").optional_string(upload.base_source_fingerprint);
    writer.key("redacted_content").string(upload.redacted_content);
    // Lists each image by hash and media type only. The image data travels separately, in the body
    // made by `trace_image_upload_body`, which carries a `sha256` and `media_type` of its own.
    writer.key("images").begin_array();
    for (const auto& image : upload.images) {
        writer.begin_object();
        writer.key("sha256").string(image.sha256);
        writer.key("media_type").string(image.media_type);
        writer.end_object();
    }
    writer.end_array();
    writer.key("client_protocol").unsigned_number(upload.client_protocol);
    writer.end_object();
    out = std::move(writer).take();
}

std::string trace_image_upload_body(const DeviceIdentity& identity, const TraceImageUpload& upload)
{
    JsonWriter writer;
    writer.begin_object();
    identity_members(writer, identity);
    trace_members(writer, upload);
    writer.key("sha256").string(upload.sha256);
    writer.key("media_type").string(upload.media_type);
    // Written as an ordinary string with no encoding step here, so the caller must supply text
    // that is already base64.
    writer.key("data_base64").string(upload.data_base64);
    writer.end_object();
    return std::move(writer).take();
}

// Both arrays are written even when their vectors are empty, so a report without failures still
// has a `failures` member holding an empty list.
std::string sync_progress_body(const DeviceIdentity& identity, const std::vector<SyncProgressProject>& projects,
    const std::vector<TraceFailure>& failures)
{
    JsonWriter writer;
    writer.begin_object();
    identity_members(writer, identity);
    writer.key("projects").begin_array();
    for (const auto& project : projects) {
        writer.begin_object();
        writer.key("project_directory").string(project.project_directory);
        writer.key("remaining").unsigned_number(project.remaining);
        writer.key("remaining_recent").unsigned_number(project.remaining_recent);
        writer.key("project_remote").optional_string(project.project_remote);
        writer.end_object();
    }
    writer.end_array();
    writer.key("failures").begin_array();
    for (const auto& failure : failures) {
        writer.begin_object();
        writer.key("harness").string(failure.harness);
        writer.key("session_id").string(failure.session_id);
        writer.key("project_directory").string(failure.project_directory);
        writer.key("status").unsigned_number(failure.status);
        writer.key("reason").string(failure.reason);
        writer.key("source_size").unsigned_number(failure.source_size);
        writer.end_object();
    }
    writer.end_array();
    writer.end_object();
    return std::move(writer).take();
}

// Changed files carry their full content, along with modification time and size, while removed
// ones are given as bare strings. Either list may be empty and is still written.
std::string folder_upload_body(const DeviceIdentity& identity, std::string_view directory,
    const std::vector<folders::FolderFileUpload>& files, const std::vector<std::string>& removed)
{
    JsonWriter writer;
    writer.begin_object();
    identity_members(writer, identity);
    writer.key("directory").string(directory);
    writer.key("files").begin_array();
    for (const auto& file : files) {
        writer.begin_object();
        writer.key("relpath").string(file.relpath);
        writer.key("content").string(file.content);
        writer.key("source_mtime").float_number(file.source_mtime);
        writer.key("source_size").unsigned_number(file.source_size);
        writer.end_object();
    }
    writer.end_array();
    writer.key("removed").string_array(removed);
    writer.end_object();
    return std::move(writer).take();
}

namespace {

// As the limit for `read_unsigned` this admits the full range of a 64-bit field.
constexpr uint64_t u64_max = std::numeric_limits<uint64_t>::max();

// `TRY` returns the error from a missing field at once; the dereference is reached only with a
// member that was found. A member of the wrong kind then fails in `read_string`.
orr::Result<std::string> required_string(const RecordReader& reader, std::string_view field)
{
    return read_string(*TRY(reader.required(field)));
}

// The pointer refers to the items inside `node` and copies nothing, so the parsed tree must stay
// alive while the caller iterates.
orr::Result<const std::vector<JsonNode>*> read_array(const JsonNode& node)
{
    if (node.kind != JsonNode::Kind::Array)
        return orr::Error("invalid type: " + describe_kind(node) + ", expected a sequence");
    return &node.items;
}

orr::Result<sources::CodingSource> decode_coding_source(const JsonNode& node)
{
    auto reader = TRY(RecordReader::open(node, "CodingSource", { "directory", "project_directory", "sync_after" }));
    sources::CodingSource source;
    source.directory = TRY(required_string(reader, "directory"));
    source.project_directory = TRY(required_string(reader, "project_directory"));
    // An absent `sync_after` leaves the default of the struct in place; one that is present but is
    // not readable as a number fails the whole source.
    if (const JsonNode* after = reader.optional("sync_after"))
        source.sync_after = TRY(read_f64(*after));
    return source;
}

orr::Result<folders::FolderFileState> decode_folder_file_state(const JsonNode& node)
{
    auto reader = TRY(RecordReader::open(node, "FolderFileState", { "relpath", "source_mtime", "source_size" }));
    folders::FolderFileState state;
    state.relpath = TRY(required_string(reader, "relpath"));
    // The inner `TRY` handles a missing member and the outer one a value of the wrong kind, so
    // both cases leave the function before the field is assigned.
    state.source_mtime = TRY(read_f64(*TRY(reader.required("source_mtime"))));
    state.source_size = TRY(read_unsigned(*TRY(reader.required("source_size")), u64_max, "u64"));
    return state;
}

orr::Result<folders::FolderSource> decode_folder_source(const JsonNode& node)
{
    auto reader = TRY(RecordReader::open(node, "FolderSource", { "id", "directory", "files" }));
    folders::FolderSource folder;
    if (const JsonNode* id = reader.optional("id"))
        folder.id = TRY(read_string(*id));
    folder.directory = TRY(required_string(reader, "directory"));
    // The list is assigned only when the member is present: `"files": []` assigns an empty list,
    // while leaving `files` out keeps the default. Filling a local vector first means an invalid
    // entry returns before the folder is touched.
    if (const JsonNode* files = reader.optional("files")) {
        std::vector<folders::FolderFileState> states;
        for (const auto& item : *TRY(read_array(*files)))
            states.push_back(TRY(decode_folder_file_state(item)));
        folder.files = std::move(states);
    }
    return folder;
}

} // namespace

// A single invalid project or folder rejects the whole answer, so a caller cannot mistake a
// shortened list for the full one. `node` owns the tree that the member pointers refer to and has
// to outlive both loops.
orr::Result<DesktopSources> decode_desktop_sources(std::string_view body)
{
    auto node = TRY(parse_json_strict(body, record_max_depth));
    auto reader = TRY(RecordReader::open(node, "DesktopSources", { "device_id", "coding_projects", "folders" }));
    DesktopSources answer;
    answer.device_id = TRY(required_string(reader, "device_id"));
    // Both lists are looked up before either is decoded, so a missing `folders` is reported ahead
    // of an invalid project entry.
    const JsonNode* projects = TRY(reader.required("coding_projects"));
    const JsonNode* folders = TRY(reader.required("folders"));
    for (const auto& item : *TRY(read_array(*projects)))
        answer.coding_projects.push_back(TRY(decode_coding_source(item)));
    for (const auto& item : *TRY(read_array(*folders)))
        answer.folders.push_back(TRY(decode_folder_source(item)));
    return answer;
}

// Every member is optional, so `{}` decodes successfully to the defaults. A present member of the
// wrong kind is an error, which `classify` turns into those same defaults.
orr::Result<TraceUploadResponse> decode_trace_upload_response(std::string_view body)
{
    auto node = TRY(parse_json_strict(body, record_max_depth));
    auto reader = TRY(
        RecordReader::open(node, "TraceUploadResponse", { "sync_protocol", "source_size", "source_fingerprint" }));
    TraceUploadResponse response;
    // The limit of 255 is what makes the narrowing cast lossless: 256 is rejected as an error
    // instead of wrapping to 0.
    if (const JsonNode* protocol = reader.optional("sync_protocol"))
        response.sync_protocol = static_cast<uint8_t>(TRY(read_unsigned(*protocol, 255, "u8")));
    if (const JsonNode* size = reader.optional("source_size"))
        response.source_size = TRY(read_unsigned(*size, u64_max, "u64"));
    if (const JsonNode* fingerprint = reader.optional("source_fingerprint"))
        response.source_fingerprint = TRY(read_string(*fingerprint));
    return response;
}

} // namespace orrivale_sync
