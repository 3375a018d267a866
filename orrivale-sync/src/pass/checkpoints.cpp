/*
 * Keeps what is known of each transcript per device, turns it into JSON and back, and decides when
 * a retry is due or an append can continue. Loading a device id empties the maps, then parses that
 * device's file through an event reader that builds and checks one entry at a time. Persisting
 * copies the checkpoints under their lock and serializes and writes the copy outside it. An append
 * base from a checkpoint counts only after a scan shows that the text still begins with the
 * recorded prefix.
 */
#include "orrivale-sync/pass/checkpoints.h"
#include "orrivale-sync/io/file_read.h"

#include "core/json.h"
#include "core/log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace orrivale_sync {

namespace {

using nlohmann::json;

std::string json_string(std::string_view text)
{
    return orr::dump_json(json(std::string(text)));
}

// Holds an entry's members as read, with whether a member name repeated in it.
struct EntryValue {
    json value;
    bool repeated_member = false;
};

std::optional<uint64_t> unsigned_member(const json& object, const char* name)
{
    auto it = object.find(name);
    if (it == object.end() || !it->is_number_unsigned())
        return std::nullopt;
    return it->get<uint64_t>();
}

// The pointer refers into the given object and is valid only while that object lives unchanged.
const std::string* string_member(const json& object, const char* name)
{
    auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return nullptr;
    return &it->get_ref<const std::string&>();
}

// Tells the three forms apart by shape: a plain string is a legacy version, an object with all
// three current members is current, and other objects must fit the failed form. The current form
// is tried first, so it wins if an object carries both sets. Unknown members are ignored.
std::optional<TraceCheckpoint> checkpoint_from(const EntryValue& entry)
{
    const json& v = entry.value;
    if (v.is_string())
        return LegacyCheckpoint { v.get<std::string>() };
    if (!v.is_object() || entry.repeated_member)
        return std::nullopt;
    const std::string* version = string_member(v, "version");
    const std::string* fingerprint = string_member(v, "source_fingerprint");
    auto size = unsigned_member(v, "source_size");
    if (version && fingerprint && size)
        return CurrentCheckpoint { *version, *size, *fingerprint };

    const std::string* failed_version = string_member(v, "failed_version");
    const std::string* reason = string_member(v, "reason");
    auto status = unsigned_member(v, "status");
    // The range check must come before the cast below, which would otherwise wrap 65536 to 0.
    if (!failed_version || !reason || !status || *status > 65535)
        return std::nullopt;
    FailedCheckpoint failed { *failed_version, static_cast<uint16_t>(*status), *reason, std::nullopt, std::nullopt };
    // Null and a missing member both mean that nothing was accepted; a value of another type makes
    // the whole entry unfit.
    if (auto it = v.find("accepted_size"); it != v.end() && !it->is_null()) {
        if (!it->is_number_unsigned())
            return std::nullopt;
        failed.accepted_size = it->get<uint64_t>();
    }
    if (auto it = v.find("accepted_fingerprint"); it != v.end() && !it->is_null()) {
        if (!it->is_string())
            return std::nullopt;
        failed.accepted_fingerprint = it->get<std::string>();
    }
    return failed;
}

// Reads the file as a stream of events: the outer object's members are checked one at a time as
// they end, so a single unfit entry fails the whole file even when a later one replaces it.
class VersionsReader {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    CheckpointMap& result() { return m_result; }

    bool null() { return scalar(nullptr); }
    bool boolean(bool b) { return scalar(b); }
    bool number_integer(number_integer_t n) { return scalar(n); }
    bool number_unsigned(number_unsigned_t n) { return scalar(n); }
    bool number_float(number_float_t n, const string_t&) { return scalar(n); }
    bool string(string_t& s) { return scalar(s); }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t n)
    {
        // The outer object is never built as a JSON value; only its entries are, so it just moves
        // the depth from 0 to 1.
        if (m_depth == 0) {
            m_depth = 1;
            return true;
        }
        if (!begin_nested())
            return false;
        // Member names are compared within one entry, so the names of the entry before must go.
        if (m_depth == 2)
            m_entry_keys.clear();
        return m_builder->start_object(n);
    }

    bool key(string_t& k)
    {
        if (m_depth == 1) {
            m_key = k;
            return true;
        }
        // Building the JSON value would silently keep one of two equal names, so the repeat is
        // recorded here. Only the entry's own members are checked, not those of objects nested
        // deeper in it.
        if (m_depth == 2 && !m_entry_keys.insert(k).second)
            m_entry.repeated_member = true;
        return m_builder->key(k);
    }

    bool end_object()
    {
        if (m_depth == 1) {
            m_depth = 0;
            m_done = true;
            return true;
        }
        if (!m_builder->end_object())
            return false;
        return end_nested();
    }

    bool start_array(std::size_t n)
    {
        // A file whose outermost value is an array is refused; an array as an entry is built first
        // and refused when it ends.
        if (m_depth == 0)
            return false;
        if (!begin_nested())
            return false;
        return m_builder->start_array(n);
    }

    bool end_array()
    {
        if (!m_builder->end_array())
            return false;
        return end_nested();
    }

    // A refusal says nothing more: any unfit part leaves the whole file unread.
    std::string failure() const { return {}; }

    bool done() const { return m_done; }

private:
    template <typename T> bool scalar(T&& value)
    {
        if (m_depth == 0)
            return false; // the file must be an object
        // A scalar directly in the outer object is a complete entry without a builder. Only a
        // string passes the check, as the legacy form.
        if (m_depth == 1) {
            EntryValue entry { json(std::forward<T>(value)), false };
            return finish_entry(entry);
        }
        // The event is passed on with its exact number type, because the later check accepts a
        // size or status only if it was stored as unsigned.
        if constexpr (std::is_same_v<std::decay_t<T>, std::nullptr_t>)
            return m_builder->null();
        else if constexpr (std::is_same_v<std::decay_t<T>, bool>)
            return m_builder->boolean(value);
        else if constexpr (std::is_same_v<std::decay_t<T>, number_integer_t>)
            return m_builder->number_integer(value);
        else if constexpr (std::is_same_v<std::decay_t<T>, number_unsigned_t>)
            return m_builder->number_unsigned(value);
        else if constexpr (std::is_same_v<std::decay_t<T>, number_float_t>)
            return m_builder->number_float(value, {});
        else
            return m_builder->string(value);
    }

    bool begin_nested()
    {
        // The builder writes through a reference to m_entry.value, so the entry is reset first and
        // must stay in place until the builder is dropped.
        if (m_depth == 1) {
            m_entry = EntryValue {};
            m_builder.emplace(m_entry.value, false);
        }
        ++m_depth;
        return true;
    }

    bool end_nested()
    {
        --m_depth;
        // Back at depth 1 the entry is complete and can be judged; a refusal here returns false
        // and stops the parse.
        if (m_depth == 1) {
            m_builder.reset();
            return finish_entry(m_entry);
        }
        return true;
    }

    bool finish_entry(const EntryValue& entry)
    {
        auto checkpoint = checkpoint_from(entry);
        if (!checkpoint)
            return false;
        m_result.insert_or_assign(m_key, std::move(*checkpoint));
        return true;
    }

    // 0 is outside the outer object, 1 directly inside it, 2 inside an entry, and more for values
    // nested in that entry.
    size_t m_depth = 0;
    bool m_done = false;
    // The outer member name last read, under which the next finished entry is stored.
    std::string m_key;
    EntryValue m_entry;
    std::set<std::string> m_entry_keys;
    // Present only while a nested entry is being read, that is from depth 2 on.
    std::optional<nlohmann::detail::json_sax_dom_parser<json>> m_builder;
    CheckpointMap m_result;
};

} // namespace

std::string checkpoint_json(const TraceCheckpoint& checkpoint)
{
    if (const auto* current = std::get_if<CurrentCheckpoint>(&checkpoint)) {
        return "{\"version\":" + json_string(current->version)
            + ",\"source_size\":" + std::to_string(current->source_size)
            + ",\"source_fingerprint\":" + json_string(current->source_fingerprint) + "}";
    }
    // Absent accepted values are written as null, which parsing reads back as absent, so a failed
    // checkpoint survives the round trip.
    if (const auto* failed = std::get_if<FailedCheckpoint>(&checkpoint)) {
        return "{\"failed_version\":" + json_string(failed->failed_version) + ",\"status\":"
            + std::to_string(failed->status) + ",\"reason\":" + json_string(failed->reason) + ",\"accepted_size\":"
            + (failed->accepted_size ? std::to_string(*failed->accepted_size) : "null") + ",\"accepted_fingerprint\":"
            + (failed->accepted_fingerprint ? json_string(*failed->accepted_fingerprint) : "null") + "}";
    }
    return json_string(std::get<LegacyCheckpoint>(checkpoint).version);
}

std::string serialize_trace_versions(const CheckpointMap& checkpoints)
{
    std::string out = "{";
    bool first = true;
    // The map is ordered by key, so equal maps give the same text.
    for (const auto& [key, checkpoint] : checkpoints) {
        if (!first)
            out += ',';
        first = false;
        out += json_string(key);
        out += ':';
        out += checkpoint_json(checkpoint);
    }
    out += '}';
    return out;
}

std::optional<CheckpointMap> parse_trace_versions(std::string_view text)
{
    VersionsReader reader;
    // The readers' one rule (no byte order mark, nothing after the object), 128 levels at most.
    if (!orr::read_json(text, reader, orr::answer_max_depth).is_ok() || !reader.done())
        return std::nullopt;
    return std::move(reader.result());
}

std::optional<std::string> trace_versions_file_name(std::string_view device_id)
{
    // The id becomes part of a single file name: a slash would split it into folders, and a NUL
    // would end the path early in a system call.
    if (device_id.find('/') != std::string_view::npos || device_id.find('\0') != std::string_view::npos)
        return std::nullopt;
    return "local-integration-trace-versions-" + std::string(device_id) + ".json";
}

double backoff_delay(uint32_t failures)
{
    // Subtracting in floating point keeps 0 from wrapping, and 0 and 1 both give 30 seconds. Two
    // failures give 60, seven give 1920, and eight would give 3840 and are capped at 3600. For
    // huge counts the power becomes infinite and the cap still holds.
    double exponent = failures == 0 ? 0.0 : static_cast<double>(failures) - 1.0;
    return std::min(30.0 * std::pow(2.0, exponent), 3600.0);
}

std::optional<AppendBase> recorded_append_base(const TraceCheckpoint& checkpoint)
{
    if (const auto* current = std::get_if<CurrentCheckpoint>(&checkpoint))
        return AppendBase { current->source_size, current->source_fingerprint };
    if (const auto* failed = std::get_if<FailedCheckpoint>(&checkpoint)) {
        // Either value alone cannot prove a prefix, so both are needed.
        if (failed->accepted_size && failed->accepted_fingerprint)
            return AppendBase { *failed->accepted_size, *failed->accepted_fingerprint };
    }
    return std::nullopt;
}

std::optional<AppendBase> trace_append_base(const TraceScan& scan, const TraceCheckpoint& checkpoint)
{
    // The scan must have used this base's size as its prefix, as only the digests are compared
    // here. A text now shorter than the base has no scanned prefix and so gives no append base,
    // and neither does a prefix that was rewritten.
    std::optional<AppendBase> base = recorded_append_base(checkpoint);
    // A prefix ending in a line feed ends on a character boundary by itself.
    if (!base || !scan.prefix || !scan.prefix->ends_a_line || scan.prefix->digest != base->fingerprint)
        return std::nullopt;
    return base;
}

std::optional<AppendBase> trace_append_base(std::string_view text, const TraceCheckpoint& checkpoint)
{
    std::optional<AppendBase> base = recorded_append_base(checkpoint);
    if (!base)
        return std::nullopt;
    // Scanning text in memory opens no file and has no read that can fail, which is what MUST
    // relies on.
    return trace_append_base(MUST(scan_trace(TraceText(text), base->size)), checkpoint);
}

TraceCheckpoints::TraceCheckpoints(std::filesystem::path data_dir)
    : m_data_dir(std::move(data_dir))
{
}

void TraceCheckpoints::load_trace_versions(const std::string& device_id)
{
    {
        // Held across the three clears, so that two threads loading different ids cannot
        // interleave them.
        std::lock_guard device(m_device_mutex);
        if (m_loaded_device_id == device_id)
            return;
        {
            std::lock_guard lock(m_checkpoints_mutex);
            m_checkpoints.clear();
        }
        {
            std::lock_guard lock(m_backoff_mutex);
            m_backoff.clear();
        }
        {
            std::lock_guard lock(m_images_mutex);
            m_uploaded_images.clear();
        }
        // Recorded before the file is read, so a missing or invalid file is not tried again for
        // the same id on each call.
        m_loaded_device_id = device_id;
    }
    auto name = trace_versions_file_name(device_id);
    if (!name)
        return;
    auto text = read_whole_file(m_data_dir / *name);
    if (!text)
        return;
    auto parsed = parse_trace_versions(*text);
    if (!parsed)
        return;
    std::lock_guard lock(m_checkpoints_mutex);
    for (auto& [key, checkpoint] : *parsed)
        m_checkpoints.insert_or_assign(key, std::move(checkpoint));
}

void TraceCheckpoints::persist_trace_versions(const std::string& device_id)
{
    // Works on a copy, so other threads can use the checkpoints while the file is written.
    CheckpointMap copy = all_checkpoints();
    auto name = trace_versions_file_name(device_id);
    if (!name)
        return;
    std::string text = serialize_trace_versions(copy);
    std::error_code ignored;
    // The error is ignored because a folder that could not be made shows up as a failed write
    // below, which is logged.
    std::filesystem::create_directories(m_data_dir, ignored);
    auto written = replace_file_contents(m_data_dir / *name, text, m_before_rename);
    if (written.is_error())
        orr::log_line("[LocalIntegrations] ", "could not persist trace versions: " + written.error().chain());
}

std::optional<TraceCheckpoint> TraceCheckpoints::checkpoint(const std::string& key) const
{
    std::lock_guard lock(m_checkpoints_mutex);
    auto it = m_checkpoints.find(key);
    if (it == m_checkpoints.end())
        return std::nullopt;
    // Returns a copy, since another thread may replace or erase the entry once the lock is
    // released.
    return it->second;
}

void TraceCheckpoints::set_checkpoint(const std::string& key, std::optional<TraceCheckpoint> checkpoint)
{
    std::lock_guard lock(m_checkpoints_mutex);
    if (checkpoint)
        m_checkpoints.insert_or_assign(key, std::move(*checkpoint));
    else
        m_checkpoints.erase(key);
}

CheckpointMap TraceCheckpoints::all_checkpoints() const
{
    std::lock_guard lock(m_checkpoints_mutex);
    return m_checkpoints;
}

void TraceCheckpoints::note_transient_failure(const std::string& key, double now)
{
    std::lock_guard lock(m_backoff_mutex);
    auto it = m_backoff.find(key);
    uint32_t previous = it == m_backoff.end() ? 0 : it->second.failures;
    // The count saturates instead of wrapping back to a short delay.
    uint32_t failures = previous == UINT32_MAX ? previous : previous + 1;
    // The wait counts from this failure: a second failure in a row at 1000 sets the next try to
    // 1060.
    m_backoff.insert_or_assign(key, Backoff { failures, now + backoff_delay(failures) });
}

bool TraceCheckpoints::retry_due(const std::string& key, double now) const
{
    std::lock_guard lock(m_backoff_mutex);
    auto it = m_backoff.find(key);
    // A key without a recorded failure is due at once, and a recorded one is due from the exact
    // moment of next_retry. Asking does not reset the count, so another failure after the wait
    // gets a longer delay.
    return it == m_backoff.end() || now >= it->second.next_retry;
}

void TraceCheckpoints::clear_retry(const std::string& key)
{
    std::lock_guard lock(m_backoff_mutex);
    // Dropping the entry also forgets the count, so the next failure starts again at 30 seconds.
    m_backoff.erase(key);
}

std::optional<Backoff> TraceCheckpoints::backoff(const std::string& key) const
{
    std::lock_guard lock(m_backoff_mutex);
    auto it = m_backoff.find(key);
    if (it == m_backoff.end())
        return std::nullopt;
    return it->second;
}

bool TraceCheckpoints::image_uploaded(const std::string& key) const
{
    std::lock_guard lock(m_images_mutex);
    return m_uploaded_images.count(key) != 0;
}

void TraceCheckpoints::note_image_uploaded(const std::string& key)
{
    std::lock_guard lock(m_images_mutex);
    m_uploaded_images.insert(key);
}

std::optional<std::string> TraceCheckpoints::loaded_device_id() const
{
    // Empty until the first load.
    std::lock_guard lock(m_device_mutex);
    return m_loaded_device_id;
}

} // namespace orrivale_sync
