/*
 * Plays the receiving side of a transcript upload, checking each chunk against the state left by
 * the chunks before it. A request is parsed first, with or without its text, then image uploads
 * are counted and chunks go through the conflict rules of their sync mode. An accepted chunk
 * updates the held entry before the reply is built, so the next append must name the new size and
 * fingerprint. Protocol breaches that a test should notice are collected as faults, apart from the
 * HTTP answer. One mutex guards the settings and the records.
 */
#include "trace_model.h"

#include <nlohmann/json.hpp>

namespace orr::sync_test {

namespace {

// The body read without its redacted text, whose escaped length goes to `content_bytes`: a run
// over transcripts of gigabytes keeps neither the text nor a full tree of it. The member name
// with its quotation marks cannot appear inside another string (its quotes would be escaped).
nlohmann::json parse_without_content(const std::string& body, uint64_t& content_bytes)
{
    // The match needs this exact compact spelling; a body with a space after the colon is parsed
    // whole.
    const std::string marker = "\"redacted_content\":\"";
    size_t at = body.find(marker);
    if (at == std::string::npos)
        return nlohmann::json::parse(body, nullptr, false);
    size_t begin = at + marker.size();
    // The closing quotation mark: the client writes the images right after the text, and that
    // member name cannot appear unescaped inside it; else the first quotation mark not escaped
    // by an odd run of backslashes.
    size_t end = body.rfind("\",\"images\":[");
    if (end == std::string::npos || end < begin)
        end = begin;
    for (; end != std::string::npos; ++end) {
        end = body.find('"', end);
        if (end == std::string::npos)
            break;
        size_t backslashes = 0;
        while (end - backslashes > begin && body[end - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            break;
    }
    if (end == std::string::npos)
        return nlohmann::json::parse(body, nullptr, false);
    // Both quotation marks stay in the rest, so the member parses as an empty string. For
    // "redacted_content":"a\nb" the count is 4, as the escape takes two bytes.
    content_bytes = end - begin;
    std::string rest = body.substr(0, begin) + body.substr(end);
    return nlohmann::json::parse(rest, nullptr, false);
}

} // namespace

void TraceModel::attach(FakeCollectorService& service)
{
    // The service keeps a pointer to this model, which must therefore outlive the requests it
    // answers.
    service.set_model([this](const RecordedRequest& request) { return answer(request); });
}

void TraceModel::set_answer(Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_answer = answer;
}

void TraceModel::set_accept_replace_over_held(bool accept)
{
    std::lock_guard lock(m_mutex);
    m_accept_replace_over_held = accept;
}

void TraceModel::set_conflict_forever(bool conflict)
{
    std::lock_guard lock(m_mutex);
    m_conflict_forever = conflict;
}

std::optional<TraceModel::Held> TraceModel::held(const std::string& session_id) const
{
    std::lock_guard lock(m_mutex);
    // The session id alone is compared, so if two installations or harnesses share one, the first
    // in key order is returned.
    for (const auto& [key, value] : m_held) {
        if (std::get<2>(key) == session_id)
            return value;
    }
    return std::nullopt;
}

void TraceModel::set_held(
    const std::string& installation_key, const std::string& harness, const std::string& session_id, Held held)
{
    std::lock_guard lock(m_mutex);
    m_held[{ installation_key, harness, session_id }] = std::move(held);
}

std::vector<TraceModel::HeldTranscript> TraceModel::all_held() const
{
    std::lock_guard lock(m_mutex);
    std::vector<HeldTranscript> out;
    for (const auto& [key, value] : m_held)
        out.push_back({ std::get<0>(key), std::get<1>(key), std::get<2>(key), value });
    return out;
}

std::map<std::string, size_t> TraceModel::image_upload_counts() const
{
    std::lock_guard lock(m_mutex);
    return m_image_uploads;
}

size_t TraceModel::image_uploads(const std::string& sha256) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_image_uploads.find(sha256);
    return found == m_image_uploads.end() ? 0 : found->second;
}

void TraceModel::hold_image(const std::string& sha256)
{
    std::lock_guard lock(m_mutex);
    m_images_held_before.insert(sha256);
}

void TraceModel::set_keep_content(bool keep)
{
    std::lock_guard lock(m_mutex);
    m_keep_content = keep;
}

std::vector<std::string> TraceModel::faults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

std::optional<ScriptedReply> TraceModel::answer(const RecordedRequest& request)
{
    if (request.path != traces_path && request.path != images_path)
        return std::nullopt;
    // The setting is copied so that parsing a large body happens outside the lock, and so that a
    // change midway cannot make the parsing and the storing below disagree.
    bool keep_content;
    {
        std::lock_guard lock(m_mutex);
        keep_content = m_keep_content;
    }
    uint64_t content_bytes = 0;
    auto body = keep_content ? nlohmann::json::parse(request.body, nullptr, false)
                             : parse_without_content(request.body, content_bytes);
    // Held to the end, so comparing a chunk with the held state and storing it is one step even
    // when requests arrive in parallel.
    std::lock_guard lock(m_mutex);
    if (body.is_discarded()) {
        m_faults.push_back("a body that is not JSON");
        return ScriptedReply { .status = 422, .body = R"({"detail":"not json"})" };
    }
    if (request.path == images_path) {
        ++m_image_uploads[body.value("sha256", "")];
        return ScriptedReply { .body = "{}" };
    }

    std::tuple key { body.value("installation_key", ""), body.value("harness", ""), body.value("session_id", "") };
    // A missing list becomes null here, which iterates as empty. A fault does not refuse the
    // chunk; it still goes through the mode rules.
    for (const auto& image : body["images"]) {
        std::string sha256 = image.value("sha256", "");
        if (!m_image_uploads.contains(sha256) && !m_images_held_before.contains(sha256))
            m_faults.push_back("chunk lists an image never uploaded: " + sha256);
    }
    auto found = m_held.find(key);
    auto conflict = [&]() {
        nlohmann::json detail = nlohmann::json::object();
        if (found != m_held.end()) {
            detail["expected_source_size"] = found->second.size;
            detail["expected_source_fingerprint"] = found->second.fingerprint;
        } else {
            // With nothing held, the expected state is an empty transcript: size 0 and the SHA-256
            // of no bytes.
            detail["expected_source_size"] = 0;
            detail["expected_source_fingerprint"] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        }
        return ScriptedReply { .status = 409, .body = nlohmann::json { { "detail", detail } }.dump() };
    };
    // Checked before the mode, so even an unknown mode gets the conflict and nothing is stored.
    if (m_conflict_forever)
        return conflict();

    std::string mode = body.value("sync_mode", "");
    // With 100 bytes held, an append based on 80 is refused and told 100. An append with nothing
    // held is refused too, even from base 0, and a missing base member is null and never matches.
    if (mode == "append") {
        if (found == m_held.end() || body["base_source_size"] != found->second.size
            || body["base_source_fingerprint"] != found->second.fingerprint)
            return conflict();
    } else if (mode == "replace") {
        if (found != m_held.end() && !m_accept_replace_over_held)
            return conflict();
    } else if (mode != "rewrite") {
        m_faults.push_back("unknown sync mode " + mode);
        return ScriptedReply { .status = 422, .body = R"({"detail":"bad mode"})" };
    }
    // The entry is created only after the refusals above, so a refused chunk leaves no trace in
    // what is held. The list of modes survives a replace or rewrite as the history of accepted
    // chunks.
    Held& held = m_held[key];
    if (mode != "append") {
        held.content.clear();
        held.content_bytes = 0;
    }
    const auto& content = body["redacted_content"];
    // Kept text is counted after unescaping, so a line feed adds 1 here but 2 when the text was
    // cut out before parsing.
    if (keep_content && content.is_string()) {
        held.content += content.get_ref<const std::string&>();
        content_bytes = content.get_ref<const std::string&>().size();
    }
    held.content_bytes += content_bytes;
    // The declared size is that of the transcript through this chunk, so it overwrites rather than
    // adds: an append from 100 that declares 150 leaves 150.
    held.size = body.value("source_size", uint64_t { 0 });
    held.fingerprint = body.value("source_fingerprint", "");
    held.modes.push_back(mode);

    // The chunk is already stored, so this setting changes only what the client is told.
    switch (m_answer) {
    case Answer::Legacy:
        return ScriptedReply { .body = "{}" };
    case Answer::Protocol2WithoutSize:
        return ScriptedReply { .body = R"({"sync_protocol":2})" };
    case Answer::Protocol2:
        break;
    }
    nlohmann::json answer { { "sync_protocol", 2 }, { "source_size", held.size },
        { "source_fingerprint", held.fingerprint } };
    return ScriptedReply { .body = answer.dump() };
}

} // namespace orr::sync_test
