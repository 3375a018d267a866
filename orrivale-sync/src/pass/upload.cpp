/*
 * Sends one transcript to the service chunk by chunk, keeping the last accepted position in an
 * append base that each later chunk builds on. An outer loop opens a reader at that base; an inner
 * loop uploads the current chunk's images and then its text, while a second thread prepares the
 * next chunk. The service's answer moves the base forward, ends the upload with an outcome, or, on
 * a conflict, changes the base and sends control back to the outer loop for a new reader. The two
 * prepared chunks are swapped only after the reading thread is joined, which is what keeps the
 * threads off each other's data.
 */
#include "orrivale-sync/pass/upload.h"

#include "core/unicode.h"
#include "orrivale-sync/pass/chunking.h"
#include "orrivale-sync/redact/trace_chunk.h"
#include "orrivale-sync/service/upload_answer.h"

#include <thread>
#include <unordered_set>

namespace orrivale_sync {

namespace {

// Lives for one upload_trace call and survives restarts, so conflicts and images met before a
// restart still count after it.
struct UploadState {
    // Size and fingerprint of what the service last accepted or named in a conflict; empty means
    // that sending starts at byte 0.
    std::optional<AppendBase> base;
    // Matters only while there is no base; it tells a rewrite from a plain replace.
    bool rewrite = false;
    uint32_t conflicts = 0;
    std::unordered_set<std::string> seen_images;
};

// A base wins over the rewrite flag, so once the first chunk from byte 0 is accepted the following
// ones go out as appends.
std::string sync_mode(const UploadState& state)
{
    if (state.base)
        return "append";
    return state.rewrite ? "rewrite" : "replace";
}

// Posts the images of one chunk; an outcome when one of them ends the upload.
orr::Result<std::optional<TraceUploadOutcome>> upload_images(const TraceUploadRequest& request,
    TraceCheckpoints& traces, UploadState& state, const std::vector<redact::TraceImagePayload>& images)
{
    const std::string url = std::string(request.pass.base_url) + "/api/integrations/desktop/trace-images";
    for (const auto& image : images) {
        // The session is part of the key, so the same picture in two sessions is sent once for
        // each.
        std::string key = request.target.harness + "/" + request.target.session_id + "/" + image.sha256;
        // Inserting before the post is enough: an image that is not accepted ends the whole
        // upload, so no later chunk can skip it by mistake.
        if (!state.seen_images.insert(key).second)
            continue;
        if (traces.image_uploaded(key))
            continue;
        TraceImageUpload body;
        body.harness = request.target.harness;
        body.session_id = request.target.session_id;
        body.project_directory = request.project_directory;
        body.cwd = request.target.cwd;
        body.source_mtime = request.target.mtime;
        body.sha256 = image.sha256;
        body.media_type = image.media_type;
        body.data_base64 = image.data;
        Upload answer = TRY(classify(request.pass.client.post_json(
            url, request.pass.token, trace_image_upload_body(request.pass.identity, body))));
        if (std::holds_alternative<UploadAccepted>(answer)) {
            traces.note_image_uploaded(key);
        } else if (std::holds_alternative<UploadConflict>(answer)) {
            // A conflict on an image is not counted or followed as one on a chunk is; it ends this
            // upload at once.
            return std::optional<TraceUploadOutcome>(TraceStartOver {});
        } else if (auto* refused = std::get_if<UploadRefused>(&answer)) {
            // The base goes along with the refusal so that the caller learns how far the service
            // got before it.
            return std::optional<TraceUploadOutcome>(
                TraceRefused { refused->status, "image " + image.sha256 + ": " + refused->reason, state.base });
        } else if (auto* transient = std::get_if<UploadTransient>(&answer)) {
            return std::optional<TraceUploadOutcome>(TraceRetry { transient->reason, state.base });
        }
    }
    // An empty optional means that the images are all settled and the chunk itself may be posted.
    return std::optional<TraceUploadOutcome>();
}

// One chunk read, hashed and redacted, or why it could not be read.
struct PreparedChunk {
    uint64_t start = 0;
    uint64_t end = 0;
    std::string fingerprint;
    redact::ExtractedChunk redacted;
    std::optional<orr::Error> error;
};

// Fills a reused slot, either on the upload's own thread or on the one reading ahead. A read
// failure is stored in the slot, not returned, because a thread has no one to return it to; the
// upload loop looks at it when the slot becomes current.
void prepare_chunk(ChunkReader& chunks, PreparedChunk& into)
{
    // Taken before the read, which moves the reader on.
    into.start = chunks.start();
    auto next = chunks.next_unhashed();
    if (next.is_error()) {
        into.error = next.error();
        return;
    }
    // The slot may hold an old failure: a read ahead can fail just before a conflict restarts the
    // upload, and the slot is then used again.
    into.error.reset();
    ChunkReader::Chunk chunk = next.release_value();
    into.end = chunk.end;
    // The digest beside the redaction, which does not need it.
    std::jthread hashing([&] { into.fingerprint = chunks.fingerprint(chunk.text); });
    // Runs while the other thread hashes the same text, so the text must not be changed here. The
    // hashing thread is declared after the chunk and is therefore joined before the chunk is
    // destroyed, and the fingerprint is complete on return.
    redact::extract_images_and_redact(chunk.text, into.redacted);
}

} // namespace

orr::Result<TraceUploadOutcome> upload_trace(const TraceUploadRequest& request, TraceCheckpoints& traces)
{
    const TraceText& text = request.text;
    if (!text.bound())
        return orr::Error("the transcript to upload has no known size");
    const uint64_t length = *text.bound();
    const std::string read_version = trace_version(request.target.mtime, length);
    const std::string traces_url = std::string(request.pass.base_url) + "/api/integrations/desktop/traces";
    UploadState state;
    state.base = request.base;
    // The text cannot be read now (it shrank, or the disk failed): the pass tries again later.
    auto unreadable = [&](const orr::Error& error) {
        return TraceUploadOutcome(TraceRetry { error.chain(), state.base });
    };

    // Two, kept from chunk to chunk so that each reuses the room of the one before: the next chunk
    // is read and redacted while the current one is uploaded.
    PreparedChunk current;
    PreparedChunk ahead;
    // Kept outside the loops so that the serialized body can reuse its storage from chunk to
    // chunk.
    std::string request_body;
    // Only the first reader starts at the request's base; after a conflict the base is another.
    bool first_reader = true;
    for (;;) {
        uint64_t start = state.base ? state.base->size : 0;
        // The saved hash covers exactly the bytes up to the request's base, so it fits only a
        // reader that starts there.
        const orr::Sha256* base_hash = first_reader && state.base && request.base_hash ? &*request.base_hash : nullptr;
        first_reader = false;
        auto opened = ChunkReader::open(text, start, base_hash);
        if (opened.is_error())
            return unreadable(opened.error());
        ChunkReader chunks = opened.release_value();
        bool restart = false;
        // Nothing is being uploaded yet, so the first chunk is prepared on this thread.
        prepare_chunk(chunks, current);
        for (;;) {
            if (current.error)
                return unreadable(*current.error);
            // Must be read before the thread starts, since that thread advances the same reader.
            const bool more = !chunks.at_end();
            // Declared inside the loop so that each way out of an iteration joins the thread
            // before the reader and the slot it writes to are gone. An early return may therefore
            // wait for the chunk being read.
            std::jthread reading_ahead;
            if (more)
                reading_ahead = std::jthread([&] { prepare_chunk(chunks, ahead); });
            start = current.start;
            const uint64_t end = current.end;
            // Stays valid during the upload because the other thread writes only to the other
            // slot.
            const redact::ExtractedChunk& prepared = current.redacted;
            // A text never has more characters than bytes, so the slower count runs only when the
            // byte size is already over the limit.
            if (prepared.text.size() > chunk_character_limit
                && orr::count_scalars(prepared.text) > chunk_character_limit) {
                return TraceUploadOutcome(TraceRefused { local_refusal_status,
                    "one record at byte " + std::to_string(start) + " is over the "
                        + std::to_string(chunk_character_limit) + " character limit",
                    state.base });
            }
            // Checked before any image of this chunk is posted.
            if (prepared.images.size() > chunk_image_limit) {
                return TraceUploadOutcome(TraceRefused { local_refusal_status,
                    "one record at byte " + std::to_string(start) + " has over " + std::to_string(chunk_image_limit)
                        + " images",
                    state.base });
            }
            if (auto ended = TRY(upload_images(request, traces, state, prepared.images)))
                return *ended;

            TraceUpload body;
            body.harness = request.target.harness;
            body.session_id = request.target.session_id;
            body.project_directory = request.project_directory;
            body.cwd = request.target.cwd;
            body.source_mtime = request.target.mtime;
            // An offset into the transcript, not the chunk's length: a chunk from byte 1000 to
            // 1500 on a base of 1000 sends 1500 here and 1000 as the base size.
            body.source_size = end;
            body.source_fingerprint = current.fingerprint;
            body.sync_mode = sync_mode(state);
            if (state.base) {
                body.base_source_size = state.base->size;
                body.base_source_fingerprint = state.base->fingerprint;
            }
            body.redacted_content = prepared.text;
            body.images.reserve(prepared.images.size());
            // Only digest and type are listed, as the image data went out in the earlier posts.
            for (const auto& image : prepared.images)
                body.images.push_back({ image.sha256, image.media_type });
            body.client_protocol = chunk_client_protocol;

            trace_upload_body(request.pass.identity, body, request_body);
            Upload answer = TRY(classify(request.pass.client.post_json(traces_url, request.pass.token, request_body)));
            if (auto* accepted = std::get_if<UploadAccepted>(&answer)) {
                // Without the chunk protocol no further chunk is sent and no base is recorded,
                // only the version that was read.
                if (accepted->response.sync_protocol != chunk_sync_protocol)
                    return TraceUploadOutcome(TraceStored { LegacyCheckpoint { read_version } });
                // The service's own size and fingerprint come first; the values just sent fill in
                // when the answer leaves them out.
                state.base = AppendBase { accepted->response.source_size.value_or(end),
                    accepted->response.source_fingerprint.value_or(body.source_fingerprint) };
                state.rewrite = false;
                if (request.accepted)
                    request.accepted(*state.base);
                if (!more)
                    break;
                // The swap touches the slot the thread writes to, so the thread must have
                // finished. Afterwards the old current slot is the one to be filled next.
                reading_ahead.join();
                std::swap(current, ahead);
                continue;
            }
            if (auto* refused = std::get_if<UploadRefused>(&answer))
                return TraceUploadOutcome(TraceRefused { refused->status, refused->reason, state.base });
            if (auto* transient = std::get_if<UploadTransient>(&answer))
                return TraceUploadOutcome(TraceRetry { transient->reason, state.base });

            auto& conflict = std::get<UploadConflict>(answer);
            // The counter is not reset by accepted chunks, so conflicts spread over a long
            // transcript add up.
            if (++state.conflicts > conflicts_followed)
                return TraceUploadOutcome(TraceStartOver {});
            // True only when the refused chunk was sent as a plain replace; the planning step
            // needs this to choose what follows.
            bool replace_from_scratch = !state.base && !state.rewrite;
            auto planned = conflict_resume(text, replace_from_scratch, std::move(conflict.detail));
            if (planned.is_error())
                return unreadable(planned.error());
            ConflictPlan plan = planned.release_value();
            if (auto* resume = std::get_if<PlanResume>(&plan)) {
                state.base = AppendBase { resume->size, std::move(resume->fingerprint) };
                state.rewrite = false;
            } else if (std::holds_alternative<PlanRestartReplace>(plan)) {
                state.base.reset();
                state.rewrite = false;
            } else if (std::holds_alternative<PlanRestartRewrite>(plan)) {
                state.base.reset();
                state.rewrite = true;
            } else {
                // No restart is needed in this case, but the chunks may have covered only a part,
                // so the checkpoint's digest comes from a scan of the whole text.
                auto whole = scan_trace(text);
                if (whole.is_error())
                    return unreadable(whole.error());
                return TraceUploadOutcome(
                    TraceStored { CurrentCheckpoint { read_version, length, whole.value().digest } });
            }
            // Leaving the inner loop joins the reading thread; the outer loop then opens a new
            // reader at the changed base.
            restart = true;
            break;
        }
        if (!restart)
            break;
    }
    // Every chunk was accepted under protocol 2, so the base is set.
    return TraceUploadOutcome(
        TraceStored { CurrentCheckpoint { read_version, state.base->size, state.base->fingerprint } });
}

} // namespace orrivale_sync
