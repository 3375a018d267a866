// The fake service's model of what it holds of each transcript (model mode).
//
// Per (installation key, harness, session id) it keeps the size and fingerprint the client
// declared and the redacted text it received. "append" must name exactly what is held, else the
// answer is 409 with the held size and fingerprint; "replace" is taken when nothing is held (or
// always, by policy), else 409; "rewrite" discards and stores. Accepted chunks are answered in the
// configured protocol. Images are stored by digest; a chunk that lists an image the model never
// received is recorded as a fault. Thread-safe; install with `attach`.
#pragma once

#include "fake_collector_service.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace orr::sync_test {

class TraceModel {
public:
    enum class Answer { Protocol2, Protocol2WithoutSize, Legacy };

    struct Held {
        uint64_t size = 0;
        std::string fingerprint;
        std::string content; // empty when content is not kept
        std::vector<std::string> modes;
        uint64_t content_bytes = 0;
    };

    void attach(FakeCollectorService& service);

    void set_answer(Answer answer);
    void set_accept_replace_over_held(bool accept);
    // Every chunk is answered 409 with what is held.
    void set_conflict_forever(bool conflict);
    // Off: only the length of the redacted text is kept, as written in the body (a run over
    // transcripts of gigabytes).
    void set_keep_content(bool keep);

    std::optional<Held> held(const std::string& session_id) const;
    struct HeldTranscript {
        std::string installation_key;
        std::string harness;
        std::string session_id;
        Held held;
    };
    // Everything held, in key order.
    std::vector<HeldTranscript> all_held() const;
    // Uploads per image digest.
    std::map<std::string, size_t> image_upload_counts() const;
    // Forgets one session or sets what it holds (a service that kept more than the client has).
    void set_held(
        const std::string& installation_key, const std::string& harness, const std::string& session_id, Held held);
    size_t image_uploads(const std::string& sha256) const;
    // An image the service got earlier in this process (not counted as an upload).
    void hold_image(const std::string& sha256);
    std::vector<std::string> faults() const;

    // The model's answer to one request (none for paths it does not serve); tests that wrap the
    // model in a lambda of their own call it.
    std::optional<ScriptedReply> answer(const RecordedRequest& request);

private:
    mutable std::mutex m_mutex;
    std::map<std::tuple<std::string, std::string, std::string>, Held> m_held;
    std::map<std::string, size_t> m_image_uploads;
    std::set<std::string> m_images_held_before;
    std::vector<std::string> m_faults;
    Answer m_answer = Answer::Protocol2;
    bool m_accept_replace_over_held = false;
    bool m_conflict_forever = false;
    bool m_keep_content = true;
};

} // namespace orr::sync_test
