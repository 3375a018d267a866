#include "trace_model.h"

#include <nlohmann/json.hpp>

namespace orr::sync_test {

void TraceModel::attach(FakeCollectorService& service)
{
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
    for (const auto& [key, value] : m_held) {
        if (std::get<2>(key) == session_id)
            return value;
    }
    return std::nullopt;
}

void TraceModel::set_held(const std::string& installation_key, const std::string& harness, const std::string& session_id, Held held)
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

std::vector<std::string> TraceModel::faults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

std::optional<ScriptedReply> TraceModel::answer(const RecordedRequest& request)
{
    if (request.path != traces_path && request.path != images_path)
        return std::nullopt;
    auto body = nlohmann::json::parse(request.body, nullptr, false);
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
            detail["expected_source_size"] = 0;
            detail["expected_source_fingerprint"] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        }
        return ScriptedReply { .status = 409, .body = nlohmann::json { { "detail", detail } }.dump() };
    };
    if (m_conflict_forever)
        return conflict();

    std::string mode = body.value("sync_mode", "");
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
    Held& held = m_held[key];
    if (mode != "append")
        held.content.clear();
    held.content += body.value("redacted_content", "");
    held.size = body.value("source_size", uint64_t { 0 });
    held.fingerprint = body.value("source_fingerprint", "");
    held.modes.push_back(mode);

    switch (m_answer) {
    case Answer::Legacy: return ScriptedReply { .body = "{}" };
    case Answer::Protocol2WithoutSize: return ScriptedReply { .body = R"({"sync_protocol":2})" };
    case Answer::Protocol2: break;
    }
    nlohmann::json answer { { "sync_protocol", 2 }, { "source_size", held.size }, { "source_fingerprint", held.fingerprint } };
    return ScriptedReply { .body = answer.dump() };
}

} // namespace orr::sync_test
