// One transcript upload against the model service: chunks, bases, conflicts, images, limits.
#include "core/encoding.h"
#include "core/unicode.h"
#include "fake_collector_service.h"
#include "orrivale-sync/pass/chunking.h"
#include "orrivale-sync/pass/upload.h"
#include "orrivale-sync/redact/trace_chunk.h"
#include "orrivale-sync/service/errors.h"
#include "scratch.h"
#include "trace_model.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

using namespace orrivale_sync;
using orr::sync_test::FakeCollectorService;
using orr::sync_test::images_path;
using orr::sync_test::ScriptedReply;
using orr::sync_test::TraceModel;
using orr::sync_test::traces_path;

namespace {

// The installation key is also part of the key under which tests place content in the model with
// set_held.
const DeviceIdentity device { "11111111-2222-4333-8444-555555555555", "box", "macos" };
const std::string project = "/w/app";
// The last value is the mtime, from which stored_current derives the expected version together
// with the text size.
const TraceUploadTarget target { "claude_code", "session-1", "/w/app/sub", 1700000000.5 };

// JSON lines of about 100 bytes each, one of them with a secret.
std::string transcript(size_t lines, size_t first = 0)
{
    std::string text;
    // Numbering starts at first, so transcript(30) + transcript(5, 30) equals transcript(35). The
    // growth tests rely on this to build a text whose beginning is exactly what was sent before.
    for (size_t i = first; i < first + lines; ++i) {
        if (i % 1000 == 7)
            text += "{\"type\":\"user\",\"n\":" + std::to_string(i) + ",\"text\":\"password = \\\"s3cretvalue"
                + std::to_string(i) + "\\\"\"}\n";
        else
            text += "{\"type\":\"assistant\",\"n\":" + std::to_string(i) + ",\"text\":\""
                + std::string(60, 'a' + i % 26) + "\"}\n";
    }
    return text;
}

// The bytes need not be a real PNG. The service is expected to see the digest of these decoded
// bytes, not of their base64 text.
std::string image_line(std::string_view bytes)
{
    return "{\"type\":\"user\",\"content\":\"data:image/png;base64," + orr::base64_encode(bytes) + "\"}\n";
}

// Uploads through one fixture share the service, the model and the checkpoints, so a second upload
// meets what the first one left. Tests that loop over cases build a new fixture for each.
struct UploadFixture {
    FakeCollectorService service;
    TraceModel model;
    TraceCheckpoints traces { orr::sync_test::scratch_dir() };
    std::unique_ptr<HttpClient> client
        = HttpClient::create({ .total_timeout = std::chrono::seconds(60) }).release_value();

    // The model answers whatever a test has not scripted. A scripted reply is used up by one
    // request, after which the model answers again.
    UploadFixture() { model.attach(service); }
    // Whatever a test scripts on top, the upload never sent the model a malformed request.
    ~UploadFixture() { EXPECT_EQ(model.faults(), std::vector<std::string> {}); }

    // Wraps the text and hands it to the overload below, so text in memory and text in a file take
    // the same path.
    orr::Result<TraceUploadOutcome> upload(
        std::string_view text, std::optional<AppendBase> base = std::nullopt, const TraceUploadTarget& which = target)
    {
        return upload(TraceText(text), std::move(base), which);
    }
    orr::Result<TraceUploadOutcome> upload(
        const TraceText& text, std::optional<AppendBase> base = std::nullopt, const TraceUploadTarget& which = target)
    {
        // A local, so that it outlives the upload however PassContext holds it.
        std::string base_url = service.base_url();
        PassContext pass { *client, base_url, "tok", device };
        TraceUploadRequest request { pass, project, which, text, std::move(base) };
        return upload_trace(request, traces);
    }

    // Bodies of the chunk requests in the order they arrived, without the image requests. Chunks
    // that were refused or met a conflict are included, so the size counts attempts. A body that
    // is not JSON throws and fails the test.
    std::vector<nlohmann::json> chunk_bodies() const
    {
        std::vector<nlohmann::json> out;
        for (const auto& request : service.requests(traces_path))
            out.push_back(nlohmann::json::parse(request.body));
        return out;
    }
};

// The checkpoint expected after a complete upload. Its size and digest are those of the source
// text before redaction, because they describe the client's transcript and not what the service
// stores.
TraceUploadOutcome stored_current(std::string_view text)
{
    return TraceStored { CurrentCheckpoint {
        trace_version(target.mtime, text.size()), text.size(), orr::sha256_hex(text) } };
}

// Redacts the text in one go. Comparing it with the held content shows that redacting chunk by
// chunk and joining the results comes to the same.
std::string redacted(std::string_view text)
{
    return redact::extract_images_and_redact(text).text;
}

} // namespace

TEST(UploadTrace, SmallTranscriptGoesWholeAsReplace)
{
    UploadFixture f;
    const std::string text = transcript(20);
    auto outcome = f.upload(text);
    ASSERT_TRUE(outcome.is_ok()) << outcome.error().message();
    EXPECT_EQ(outcome.value(), stored_current(text));
    auto bodies = f.chunk_bodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["sync_mode"], "replace");
    EXPECT_TRUE(bodies[0]["base_source_size"].is_null());
    // The size of the source, not of the redacted content sent along with it.
    EXPECT_EQ(bodies[0]["source_size"], text.size());
    EXPECT_EQ(bodies[0]["client_protocol"], 3);
    EXPECT_EQ(f.model.held("session-1")->content, redacted(text));
    EXPECT_EQ(f.model.held("session-1")->content.find("s3cretvalue"), std::string::npos);
}

TEST(UploadTrace, LargeTranscriptInChunksThenOnlyItsGrowth)
{
    UploadFixture f;
    const std::string first = transcript(200'000); // about 19 MiB: three chunks
    auto outcome = f.upload(first);
    ASSERT_TRUE(outcome.is_ok());
    EXPECT_EQ(outcome.value(), stored_current(first));
    auto bodies = f.chunk_bodies();
    ASSERT_EQ(bodies.size(), 3u);
    // The expected ends come from the same chunker, run over the unredacted text from byte 0.
    auto ends = chunk_ends(first, 0, chunk_window_bytes);
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bodies[i]["sync_mode"], i == 0 ? "replace" : "append");
        EXPECT_EQ(bodies[i]["source_size"], ends[i]);
        // The fingerprint covers everything from byte 0 to the end of this chunk, not the chunk
        // alone.
        EXPECT_EQ(bodies[i]["source_fingerprint"], orr::sha256_hex(std::string_view(first).substr(0, ends[i])));
        if (i > 0) {
            // The chunks form a chain: each append names the end of the one before as its base.
            // The first is a replace and has none.
            EXPECT_EQ(bodies[i]["base_source_size"], ends[i - 1]);
        }
    }
    EXPECT_EQ(f.model.held("session-1")->content, redacted(first));

    // The transcript grows: only the new lines cross the wire.
    const std::string grown = first + transcript(50, 200'000);
    // The checkpoint of the first upload becomes the base, so the append starts at first.size().
    auto base = trace_append_base(grown, std::get<TraceStored>(outcome.value()).checkpoint);
    ASSERT_TRUE(base);
    auto second = f.upload(grown, base);
    ASSERT_TRUE(second.is_ok());
    EXPECT_EQ(second.value(), stored_current(grown));
    bodies = f.chunk_bodies();
    // The service keeps the requests of both uploads, so index 3 is the only one the second upload
    // made.
    ASSERT_EQ(bodies.size(), 4u);
    EXPECT_EQ(bodies[3]["sync_mode"], "append");
    EXPECT_EQ(bodies[3]["base_source_size"], first.size());
    EXPECT_EQ(bodies[3]["redacted_content"], redacted(transcript(50, 200'000)));
    EXPECT_EQ(f.model.held("session-1")->content, redacted(grown));
    EXPECT_TRUE(f.model.faults().empty());
}

TEST(UploadTrace, LostCheckpointResumesWhereTheServiceStands)
{
    UploadFixture f;
    const std::string first = transcript(30);
    ASSERT_TRUE(f.upload(first).is_ok());
    const std::string grown = first + transcript(5, 30);
    // No base: the client forgot what it sent. The service answers the replace with what it holds.
    auto outcome = f.upload(grown);
    ASSERT_TRUE(outcome.is_ok());
    EXPECT_EQ(outcome.value(), stored_current(grown));
    auto bodies = f.chunk_bodies();
    ASSERT_EQ(bodies.size(), 3u);
    // Index 0 belongs to the first upload. The replace at index 1 meets a conflict that names the
    // 30 lines already held, and index 2 appends from there.
    EXPECT_EQ(bodies[1]["sync_mode"], "replace");
    EXPECT_EQ(bodies[2]["sync_mode"], "append");
    EXPECT_EQ(bodies[2]["base_source_size"], first.size());
    EXPECT_EQ(bodies[2]["redacted_content"], redacted(transcript(5, 30)));
    EXPECT_EQ(f.model.held("session-1")->content, redacted(grown));
}

TEST(UploadTrace, ServiceHoldingMoreThanTheText)
{
    {
        // A replace answered with a longer prefix: the service already has everything.
        UploadFixture f;
        const std::string longer = transcript(40);
        ASSERT_TRUE(f.upload(longer).is_ok());
        const std::string shorter = transcript(30);
        auto outcome = f.upload(shorter);
        ASSERT_TRUE(outcome.is_ok());
        // The checkpoint describes the 30 lines the client has, although the service goes on
        // holding 40.
        EXPECT_EQ(outcome.value(), stored_current(shorter));
        // One request for each upload: the conflict already settles the second, and nothing more
        // is sent.
        EXPECT_EQ(f.chunk_bodies().size(), 2u);
    }
    {
        // An append answered so: the text is sent again as a replace, which the service takes.
        UploadFixture f;
        // Lets the model take the replace this case ends with, although it already holds content
        // for the session.
        f.model.set_accept_replace_over_held(true);
        const std::string text = transcript(30);
        // A held size of 99,999 is far beyond the roughly 3,000 bytes of the text, so there is no
        // position in the text to resume at.
        f.model.set_held(device.installation_key, target.harness, target.session_id, { 99'999, "held", "x", {} });
        auto base = AppendBase { 200, orr::sha256_hex(std::string_view(text).substr(0, 200)) };
        (void)base;
        // Ten whole lines that are also the first ten of the text, so the base's size and digest
        // are true for it.
        const std::string aligned_prefix = transcript(10);
        auto outcome = f.upload(text, AppendBase { aligned_prefix.size(), orr::sha256_hex(aligned_prefix) });
        ASSERT_TRUE(outcome.is_ok());
        EXPECT_EQ(outcome.value(), stored_current(text));
        auto bodies = f.chunk_bodies();
        ASSERT_EQ(bodies.size(), 2u);
        EXPECT_EQ(bodies[0]["sync_mode"], "append");
        EXPECT_EQ(bodies[1]["sync_mode"], "replace");
        EXPECT_EQ(f.model.held("session-1")->content, redacted(text));
    }
}

TEST(UploadTrace, ConflictsFollowedThreeTimesThenStartOver)
{
    UploadFixture f;
    f.model.set_conflict_forever(true);
    auto outcome = f.upload(transcript(10));
    ASSERT_TRUE(outcome.is_ok());
    // Giving up on conflicts is a successful result that asks for a fresh start, not an error.
    EXPECT_EQ(outcome.value(), (TraceUploadOutcome { TraceStartOver {} }));
    auto bodies = f.chunk_bodies();
    // The first request and three followed conflicts. The fourth conflict ends the upload.
    ASSERT_EQ(bodies.size(), 4u);
    // The first answer (size 0, empty digest) resumes as an append from byte 0.
    EXPECT_EQ(bodies[0]["sync_mode"], "replace");
    EXPECT_EQ(bodies[1]["sync_mode"], "append");
    // A base of 0 is a real base: the request stays an append although it carries the text from
    // its first byte.
    EXPECT_EQ(bodies[1]["base_source_size"], 0);
}

TEST(UploadTrace, ConflictWithoutDetailRestartsAsRewrite)
{
    UploadFixture f;
    const std::string text = transcript(10);
    // Only the first request gets this reply. The next one reaches the model, which accepts it.
    f.service.script(traces_path, { .status = 409, .body = "conflict", .content_type = "text/plain" });
    auto outcome = f.upload(text);
    ASSERT_TRUE(outcome.is_ok());
    EXPECT_EQ(outcome.value(), stored_current(text));
    auto bodies = f.chunk_bodies();
    ASSERT_EQ(bodies.size(), 2u);
    // Without a detail there is no position to resume at, so the whole text goes again, as a
    // rewrite and not as a second replace.
    EXPECT_EQ(bodies[1]["sync_mode"], "rewrite");
    EXPECT_EQ(bodies[1]["source_size"], text.size());
}

TEST(UploadTrace, ResumeAtTheFullLengthSendsOneEmptyAppend)
{
    UploadFixture f;
    const std::string text = transcript(10);
    f.service.script(traces_path,
        { .status = 409,
            .body = nlohmann::json { { "detail",
                                         { { "expected_source_size", text.size() },
                                             { "expected_source_fingerprint", orr::sha256_hex(text) } } } }
                        .dump() });
    // The model has to agree with the scripted conflict, since the append that follows names this
    // size and digest as its base.
    f.model.set_held(device.installation_key, target.harness, target.session_id,
        { text.size(), orr::sha256_hex(text), redacted(text), {} });
    auto outcome = f.upload(text);
    ASSERT_TRUE(outcome.is_ok());
    EXPECT_EQ(outcome.value(), stored_current(text));
    auto bodies = f.chunk_bodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1]["sync_mode"], "append");
    // Nothing is left to send, yet one request still goes out, and its answer is what completes
    // the upload.
    EXPECT_EQ(bodies[1]["redacted_content"], "");
    EXPECT_EQ(bodies[1]["source_size"], bodies[1]["base_source_size"]);
}

TEST(UploadTrace, OlderServiceStopsAfterTheFirstChunk)
{
    UploadFixture f;
    // Such an answer leads to a LegacyCheckpoint, which is built from a version alone and has no
    // size or digest to append to later.
    f.model.set_answer(TraceModel::Answer::Legacy);
    const std::string text = transcript(200'000);
    auto outcome = f.upload(text);
    ASSERT_TRUE(outcome.is_ok());
    EXPECT_EQ(outcome.value(),
        (TraceUploadOutcome { TraceStored { LegacyCheckpoint { trace_version(target.mtime, text.size()) } } }));
    // The text would make three chunks, but after this answer the other two are not sent.
    EXPECT_EQ(f.chunk_bodies().size(), 1u);
}

TEST(UploadTrace, ProtocolTwoWithoutSizeUsesTheChunkEnd)
{
    UploadFixture f;
    f.model.set_answer(TraceModel::Answer::Protocol2WithoutSize);
    const std::string text = transcript(10);
    auto outcome = f.upload(text);
    ASSERT_TRUE(outcome.is_ok());
    // The answer named no size, so the end of the chunk stands in for it. Ten lines are a single
    // chunk, whose end is the end of the text.
    EXPECT_EQ(outcome.value(), stored_current(text));
}

TEST(UploadTrace, AnsweredSizeBecomesTheBaseButTheNextChunkStartsAtTheEnd)
{
    UploadFixture f;
    const std::string text = transcript(100'000); // two chunks
    // The size 5 and the digest "ff" fit no chunk of this text, so they can be recognised when
    // they turn up in the next request.
    f.service.script(traces_path, { .body = R"({"sync_protocol":2,"source_size":5,"source_fingerprint":"ff"})" });
    f.service.script(traces_path, { .body = R"({"sync_protocol":2})" });
    auto outcome = f.upload(text);
    ASSERT_TRUE(outcome.is_ok());
    auto bodies = f.chunk_bodies();
    ASSERT_EQ(bodies.size(), 2u);
    auto ends = chunk_ends(text, 0, chunk_window_bytes);
    EXPECT_EQ(bodies[1]["base_source_size"], 5);
    // The answered base is passed on as it came, without being checked against the text.
    EXPECT_EQ(bodies[1]["base_source_fingerprint"], "ff");
    // The content goes on at ends[0], where the first chunk stopped, and not at the answered byte
    // 5.
    EXPECT_EQ(bodies[1]["redacted_content"], redacted(std::string_view(text).substr(ends[0])));
}

TEST(UploadTrace, RefusedAndRetryKeepTheAcceptedBase)
{
    const std::string text = transcript(200'000);
    auto ends = chunk_ends(text, 0, chunk_window_bytes);
    // What the service has taken when the second chunk fails. Both outcomes must carry it, so that
    // a later upload can append from there instead of starting at byte 0.
    const AppendBase after_first { ends[0], orr::sha256_hex(std::string_view(text).substr(0, ends[0])) };
    struct Case {
        const char* name;
        ScriptedReply second_answer;
        TraceUploadOutcome expected;
    } cases[] = {
        { "refused", { .status = 413, .body = R"({"detail":"too big"})" },
            TraceRefused { 413, "too big", after_first } },
        { "retry", { .status = 503, .body = "" },
            TraceRetry { "503 Service Unavailable: 503 Service Unavailable", after_first } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        UploadFixture f;
        int chunk = 0;
        // Takes the place of the model attached by the fixture and calls it for everything but the
        // second chunk. A plain scripted reply would go to the first chunk instead.
        f.service.set_model([&](const orr::sync_test::RecordedRequest& request) -> std::optional<ScriptedReply> {
            // The path is tested first, so only chunk requests move the counter.
            if (request.path == traces_path && ++chunk == 2)
                return c.second_answer;
            return f.model.answer(request);
        });
        auto outcome = f.upload(text);
        ASSERT_TRUE(outcome.is_ok());
        EXPECT_EQ(outcome.value(), c.expected);
        // The third chunk is never sent once the second has failed.
        EXPECT_EQ(f.chunk_bodies().size(), 2u);
    }
}

TEST(UploadTrace, UnauthorizedEndsTheUpload)
{
    UploadFixture f;
    f.service.script(traces_path, { .status = 401 });
    auto outcome = f.upload(transcript(3));
    // Unlike a refusal or a retry, a 401 is an error of the whole call and carries no accepted
    // base.
    ASSERT_TRUE(outcome.is_error());
    EXPECT_EQ(outcome.error().message(), unauthorized_message);
}

TEST(UploadTrace, ImagesGoFirstAndOnlyOnce)
{
    UploadFixture f;
    const std::string shared_image = image_line("shared image bytes");
    const std::string known_image = image_line("known image bytes");
    const std::string sha_shared = orr::sha256_hex("shared image bytes");
    const std::string sha_known = orr::sha256_hex("known image bytes");
    // The key is harness/session/digest, here claude_code/session-1/ and the digest, so an image
    // is remembered for its session and not for all of them.
    f.traces.note_image_uploaded(target.harness + "/" + target.session_id + "/" + sha_known);
    // The chunk will list this image without its being uploaded, so the model is told that it
    // already has it.
    f.model.hold_image(sha_known);

    // The same image in both chunks, and one the service already took in this process.
    std::string text = shared_image + known_image + transcript(100'000) + shared_image;
    auto outcome = f.upload(text);
    ASSERT_TRUE(outcome.is_ok()) << outcome.error().message();
    EXPECT_EQ(outcome.value(), stored_current(text));

    EXPECT_EQ(f.model.image_uploads(sha_shared), 1u);
    EXPECT_EQ(f.model.image_uploads(sha_known), 0u);
    auto requests = f.service.requests();
    // One image and two chunks. The image is sent before the chunk that names it, and neither its
    // second copy nor the known image causes a request.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, images_path);
    EXPECT_EQ(requests[1].path, traces_path);
    auto image_body = nlohmann::ordered_json::parse(requests[0].body);
    EXPECT_EQ(image_body["sha256"], sha_shared);
    EXPECT_EQ(image_body["media_type"], "image/png");
    EXPECT_EQ(image_body["data_base64"], orr::base64_encode("shared image bytes"));
    auto bodies = f.chunk_bodies();
    // A chunk lists all the images in it in the order they appear, including the one that was not
    // uploaded now.
    EXPECT_EQ(bodies[0]["images"],
        nlohmann::json::parse(R"([{"sha256":")" + sha_shared + R"(","media_type":"image/png"},{"sha256":")" + sha_known
            + R"(","media_type":"image/png"}])"));
    EXPECT_EQ(
        bodies[1]["images"], nlohmann::json::parse(R"([{"sha256":")" + sha_shared + R"(","media_type":"image/png"}])"));
    // The image data itself has left the text and travels only in the image request.
    EXPECT_EQ(f.model.held("session-1")->content.find("base64,"), std::string::npos);
    // The upload notes the image under the same key, so a later upload with these checkpoints can
    // skip it.
    EXPECT_TRUE(f.traces.image_uploaded(target.harness + "/" + target.session_id + "/" + sha_shared));
}

TEST(UploadTrace, ImageAnswersThatEndTheUpload)
{
    const std::string sha = orr::sha256_hex("img");
    struct Case {
        const char* name;
        ScriptedReply reply;
        // No chunk was accepted before the image, so neither the refusal nor the retry has a base.
        // A refusal names the image by its digest in front of the service's reason; a retry gives
        // the reason alone.
        TraceUploadOutcome expected;
    } cases[] = {
        { "conflict", { .status = 409, .body = "{}" }, TraceStartOver {} },
        { "refused", { .status = 415, .body = R"({"detail":"bad type"})" },
            TraceRefused { 415, "image " + sha + ": bad type", std::nullopt } },
        { "retry", { .status = 429, .body = "" },
            TraceRetry { "429 Too Many Requests: 429 Too Many Requests", std::nullopt } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        UploadFixture f;
        f.service.script(images_path, c.reply);
        auto outcome = f.upload(image_line("img"));
        ASSERT_TRUE(outcome.is_ok());
        EXPECT_EQ(outcome.value(), c.expected);
        // The chunk itself was never sent.
        EXPECT_TRUE(f.service.requests(traces_path).empty());
    }
}

TEST(UploadTrace, ImageLimitPerChunk)
{
    // The number in each image makes its bytes and so its digest different, so none of them is
    // dropped as a repeat.
    auto lines = [](size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += image_line("image number " + std::to_string(i));
        return text;
    };
    {
        UploadFixture f;
        auto outcome = f.upload(lines(1001));
        ASSERT_TRUE(outcome.is_ok());
        EXPECT_EQ(outcome.value(),
            (TraceUploadOutcome { TraceRefused { 413, "one record at byte 0 has over 1000 images", std::nullopt } }));
        // The limit is checked before the first image goes out, so a refused chunk leaves no
        // images behind on the service.
        EXPECT_EQ(f.service.request_count(), 0u);
    }
    {
        UploadFixture f;
        // Exactly 1000 images are still allowed.
        const std::string text = lines(1000);
        auto outcome = f.upload(text);
        ASSERT_TRUE(outcome.is_ok());
        EXPECT_EQ(outcome.value(), stored_current(text));
        EXPECT_EQ(f.service.requests(images_path).size(), 1000u);
    }
    {
        // Over the limit in a later chunk: the reason names where that chunk starts, and the
        // chunk before it stays accepted.
        UploadFixture f;
        const std::string head = transcript(90'000);
        const std::string text = head + lines(1001);
        // The end of the first chunk is the start of the second, the byte the reason has to name.
        const uint64_t second = chunk_ends(text, 0, chunk_window_bytes).front();
        // The case needs the first chunk to end inside the plain lines, so that all 1001 images
        // fall into the second.
        ASSERT_LT(second, head.size());
        auto outcome = f.upload(text);
        ASSERT_TRUE(outcome.is_ok());
        EXPECT_EQ(outcome.value(),
            (TraceUploadOutcome {
                TraceRefused { 413, "one record at byte " + std::to_string(second) + " has over 1000 images",
                    AppendBase { second, orr::sha256_hex(std::string_view(text).substr(0, second)) } } }));
        EXPECT_EQ(f.service.requests(traces_path).size(), 1u);
        // The first chunk has no images, and the second is refused before any of its own are sent.
        EXPECT_TRUE(f.service.requests(images_path).empty());
    }
}

TEST(UploadTrace, CharacterLimitCountsCharactersNotBytes)
{
    // One line without a newline: a single chunk far over the window.
    std::string words;
    words.reserve(50'000'001);
    // Stops at 49,999,998 bytes, as three more would pass the limit. The resize then adds two c's
    // to reach exactly 50,000,000.
    while (words.size() + 3 <= 50'000'000)
        words += "ab ";
    words.resize(50'000'000, 'c');
    {
        UploadFixture f;
        const std::string text = words + "d"; // 50,000,001 characters
        auto outcome = f.upload(text);
        ASSERT_TRUE(outcome.is_ok());
        EXPECT_EQ(outcome.value(),
            (TraceUploadOutcome {
                TraceRefused { 413, "one record at byte 0 is over the 50000000 character limit", std::nullopt } }));
        // The limit is checked on the client, before any request.
        EXPECT_EQ(f.service.request_count(), 0u);
    }
    {
        UploadFixture f;
        std::string text = words;
        // The last c, one byte, gives way to a character of two bytes. The text is now as long in
        // bytes as the one refused above, so only counting characters tells them apart.
        text.replace(text.size() - 1, 1, "\xc3\xa9"); // 50,000,001 bytes, 50,000,000 characters
        auto outcome = f.upload(text);
        ASSERT_TRUE(outcome.is_ok());
        EXPECT_EQ(outcome.value(), stored_current(text));
        EXPECT_EQ(f.service.requests(traces_path).size(), 1u);
    }
}

// A transcript read from its file while it is uploaded (decoded as it is read) sends exactly the
// requests that the same text held in memory sends, conflicts and resumes included.
TEST(UploadTrace, FromItsFileTheSameRequestsAsFromMemory)
{
    std::string bytes = transcript(200'000) + image_line("\x89PNG one") + transcript(30'000, 200'000);
    // Ill-formed bytes, one split where the first chunk ends.
    bytes.insert(100, "\xC3(\xF0\x9F");
    // Found after the first insertion, which has moved everything behind it by four bytes.
    const uint64_t first_end = chunk_ends(bytes, 0, chunk_window_bytes).front();
    bytes.insert(first_end - 2, "\xE2\x82");
    // What the requests must describe: their sizes and digests are those of the decoded text,
    // whose length differs from the file's because ill-formed bytes are replaced.
    const std::string decoded = orr::decode_lossy(bytes);
    // Both fixtures first: each one empties the test's scratch folder.
    UploadFixture memory_fixture;
    UploadFixture file_fixture;
    std::filesystem::path file = orr::sync_test::scratch_dir("file") / "t.jsonl";
    std::ofstream(file, std::ios::binary) << bytes;
    // Reads the file through once to learn its decoded size, which bounds the upload further down.
    const auto scanned = scan_trace(TraceText::file(file, "t.jsonl")).value();
    ASSERT_EQ(scanned.size, decoded.size());

    auto requests_of = [&](UploadFixture& f, const TraceText& text) {
        // The second chunk conflicts once, naming the first chunk's end: the text is read again.
        int chunk = 0;
        f.service.set_model([&](const orr::sync_test::RecordedRequest& request) -> std::optional<ScriptedReply> {
            // True only once, so the request that resumes after the conflict reaches the model and
            // is accepted.
            if (request.path == traces_path && ++chunk == 2) {
                // Read when the second chunk arrives, when the model holds exactly the first one.
                // The conflict therefore names the base the client already has, and the second
                // chunk is sent again.
                auto held = f.model.held("session-1");
                return ScriptedReply { .status = 409,
                    .body = R"({"detail":{"expected_source_size":)" + std::to_string(held->size)
                        + R"(,"expected_source_fingerprint":")" + held->fingerprint + R"("}})" };
            }
            return f.model.answer(request);
        });
        auto outcome = f.upload(text);
        EXPECT_TRUE(outcome.is_ok());
        if (auto* retry = std::get_if<TraceRetry>(&outcome.value()))
            ADD_FAILURE() << retry->reason;
        EXPECT_TRUE(outcome.value() == stored_current(decoded));
        std::vector<std::pair<std::string, std::string>> out;
        // Every request in order, images too, so the comparison also covers when each one was
        // sent.
        for (const auto& request : f.service.requests())
            out.emplace_back(request.path, request.body);
        // A plain comparison, because EXPECT_EQ would print both texts of over 20 MB on a failure.
        EXPECT_TRUE(f.model.held("session-1")->content == redacted(decoded));
        return out;
    };
    // Each run has its own fixture, so both start from a service that holds nothing.
    auto from_memory = requests_of(memory_fixture, TraceText(decoded));
    auto from_file = requests_of(file_fixture, TraceText::file(file, "t.jsonl").bounded(scanned.size));
    ASSERT_EQ(from_memory.size(), 5u) << "an image, three chunks and the conflicting one again";
    ASSERT_EQ(from_file.size(), from_memory.size());
    for (size_t i = 0; i < from_memory.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(from_file[i].first, from_memory[i].first);
        EXPECT_TRUE(from_file[i].second == from_memory[i].second);
    }
}

// The file shrinks between two chunks: the upload ends as a retry that keeps what was accepted.
TEST(UploadTrace, AFileThatShrinksWhileItIsSentIsRetried)
{
    const std::string text = transcript(200'000);
    UploadFixture f;
    std::filesystem::path file = orr::sync_test::scratch_dir("file") / "t.jsonl";
    std::ofstream(file, std::ios::binary) << text;
    // The file is cut 100 bytes behind this point, so the first chunk is complete and the second
    // has only 100 bytes to read.
    const uint64_t first_end = chunk_ends(text, 0, chunk_window_bytes).front();
    // Cut after its size was taken: the first chunk still reads whole, the second runs short (it
    // is read while the first one is being sent).
    std::filesystem::resize_file(file, first_end + 100);
    // The bound is the size from before the cut, which is how the upload notices that the file
    // ends too early.
    auto outcome = f.upload(TraceText::file(file, "t.jsonl").bounded(text.size()));
    ASSERT_TRUE(outcome.is_ok());
    auto* retry = std::get_if<TraceRetry>(&outcome.value());
    ASSERT_TRUE(retry);
    // A search at position 0 only, which tests how the reason begins and leaves the byte number
    // open.
    EXPECT_EQ(retry->reason.rfind("could not read t.jsonl: the file ended at byte ", 0), 0u) << retry->reason;
    EXPECT_EQ(
        retry->accepted, (AppendBase { first_end, orr::sha256_hex(std::string_view(text).substr(0, first_end)) }));
    // The short second chunk is not sent; only the first one reached the service.
    EXPECT_EQ(f.chunk_bodies().size(), 1u);
}
