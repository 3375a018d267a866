// Note-folder sync against the fake service: the walk filter, batching, quiet and tolerance
// edges, the 2,000-file cap, removals, clipping after redaction, failures and the cache.
#include "fake_collector_service.h"
#include "orrivale-sync/folders/folder_sync.h"
#include "orrivale-sync/redact/redact.h"
#include "scratch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

using namespace orrivale_sync;
using namespace orrivale_sync::folders;
using orr::sync_test::FakeCollectorService;
using orr::sync_test::folder_files_path;
using orr::sync_test::ScriptedReply;
namespace fs = std::filesystem;

namespace {

// Handed to each pass this file builds. No test here reads it back from a request, so its values
// can change freely.
const DeviceIdentity device { "11111111-2222-4333-8444-555555555555", "box", "macos" };

// Sets both the access and the modification time. Flooring, rather than truncating, keeps the
// nanoseconds non-negative for times before the epoch: -1000.5 becomes -1001 s plus 500,000,000
// ns.
void set_mtime(const fs::path& path, double seconds)
{
    struct timespec times[2];
    for (auto& time : times) {
        time.tv_sec = static_cast<time_t>(std::floor(seconds));
        time.tv_nsec = static_cast<long>(std::llround((seconds - std::floor(seconds)) * 1e9));
        // Rounding can fill the whole second: 5.9999999999 gives 5 s and 1,000,000,000 ns.
        // utimensat refuses that many nanoseconds, so it is carried to 6 s and 0 ns.
        if (time.tv_nsec >= 1'000'000'000) {
            ++time.tv_sec;
            time.tv_nsec -= 1'000'000'000;
        }
    }
    // NOFOLLOW would stamp a link itself, not its target. A failed ASSERT leaves only this helper;
    // the calling test goes on and may then fail on a wrong age.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// One scratch folder, fake service, client and cache per test. Members are initialised in the
// order written, so root must stay above notes. env keeps a pointer to this object's clock, so a
// copied or moved world would still point at the old one.
struct FolderWorld {
    fs::path root = orr::sync_test::scratch_dir();
    fs::path notes = root / "notes";
    // Wall time stands still at this value until a test advances it, so file ages are exact
    // however slowly the test runs.
    orr::ManualClock clock { 1'800'000'000.0 };
    FakeCollectorService service;
    CollectorEnvironment env = CollectorEnvironment::system();
    KnownFolders known;
    std::unique_ptr<HttpClient> client
        = HttpClient::create({ .total_timeout = std::chrono::seconds(30) }).release_value();

    FolderWorld()
    {
        fs::create_directories(notes);
        env.clock = &clock;
        // Silences the lines a pass logs, since no test in this file looks at them.
        env.log = [](std::string_view) {};
    }

    // A file modified `age` seconds before now (or at the absolute time `mtime`).
    void write(const std::string& relpath, std::string_view content, double age = 60.0)
    {
        fs::path path = notes / relpath;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        // The age counts back from the manual clock, not the machine's. A negative age puts the
        // file in the future. The stamp comes after the stream has closed, as a later write would
        // reset the time.
        set_mtime(path, clock.wall_seconds() - age);
    }

    // An empty list and no list mean different things. The default says the service answered and
    // holds nothing, so every eligible file is new; nullopt says it sent no list, so the pass must
    // rely on the cache.
    FolderSource folder(std::optional<std::vector<FolderFileState>> files = std::vector<FolderFileState> {},
        std::optional<std::string> id = "f1")
    {
        return { std::move(id), notes.string(), std::move(files) };
    }

    orr::Result<void> sync(const std::vector<FolderSource>& folders)
    {
        // A named string, so the address lives until sync_folders returns, however the context
        // holds it.
        std::string base_url = service.base_url();
        return sync_folders(PassContext { *client, base_url, "tok", device }, known, folders, env);
    }

    // Returns each upload recorded since the world was built, in order of arrival. A second call
    // in one test therefore includes the earlier batches too.
    std::vector<nlohmann::json> batches()
    {
        std::vector<nlohmann::json> out;
        for (const auto& request : service.requests(folder_files_path))
            out.push_back(nlohmann::json::parse(request.body));
        return out;
    }

    // Sorted, so a comparison does not depend on the order of sending.
    static std::vector<std::string> relpaths(const nlohmann::json& batch)
    {
        std::vector<std::string> out;
        for (const auto& file : batch["files"])
            out.push_back(file["relpath"]);
        std::sort(out.begin(), out.end());
        return out;
    }
};

} // namespace

// Extensions match in any case (Plan.MD, c.ORG) and only the last one counts (notes.tar.md). The
// skipped directory name matches exactly, so Node_Modules is walked and node_modules is not. Names
// starting with a dot are left out, both files and directories.
TEST(FolderWalk, WhichFilesAreTaken)
{
    FolderWorld w;
    for (const char* relpath :
        { "Notes/Plan.MD", "Node_Modules/x.md", "x.markdown", "a.txt", "b.canvas", "notes.tar.md", "c.ORG", "x.mdx",
            ".hidden.md", "a/.git/x.md", "node_modules/x.md", "x.json", "noext", "deep/er/still.rst" })
        w.write(relpath, "text");
    // The link has an accepted extension and a target that is itself taken, so its absence from
    // the result shows that links met during the walk are skipped.
    fs::create_symlink(w.notes / "a.txt", w.notes / "link.md");
    FolderWalk walk = walk_folder(w.notes);
    std::vector<std::string> taken;
    for (const auto& file : walk.files)
        taken.push_back(file.relpath);
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken,
        (std::vector<std::string> { "Node_Modules/x.md", "Notes/Plan.MD", "a.txt", "b.canvas", "c.ORG",
            "deep/er/still.rst", "notes.tar.md", "x.markdown" }));
    EXPECT_FALSE(walk.root_unreadable);

    // A folder whose path is itself a link is walked.
    fs::create_directory_symlink(w.notes, w.root / "linked");
    // The link lies beside the notes folder, not in it, so the walk through it must find the same
    // number of files.
    EXPECT_EQ(walk_folder(w.root / "linked").files.size(), taken.size());
}

TEST(FolderWalk, ModificationTimesBeforeTheEpochReadAsZero)
{
    FolderWorld w;
    w.write("old.md", "x");
    // Replaces the time that write() has just set. The walk must clamp it to exactly zero rather
    // than report a negative number.
    set_mtime(w.notes / "old.md", -1000.5);
    FolderWalk walk = walk_folder(w.notes);
    ASSERT_EQ(walk.files.size(), 1u);
    EXPECT_EQ(walk.files[0].mtime, 0.0);
}

// Each row gives one file and what the service holds for it. A file must be at least 10 s old, the
// edge included, and then differ from the held pair in size or by more than the time tolerance,
// which these rows place between 0.0005 s and 0.002 s.
TEST(FolderSync, QuietPeriodAndToleranceEdges)
{
    struct Case {
        const char* name;
        double age;
        std::optional<FileState> known; // the service's pair for the file (mtime relative to its own)
        uint64_t size;
        bool sent;
    } cases[] = {
        { "new and 60 s old", 60.0, std::nullopt, 10, true },
        { "5 s old", 5.0, std::nullopt, 10, false },
        { "exactly 10 s old", 10.0, std::nullopt, 10, true },
        { "in the future", -30.0, std::nullopt, 10, false },
        { "mtime within the tolerance", 60.0, FileState { -0.0005, 10 }, 10, false },
        { "mtime beyond the tolerance", 60.0, FileState { -0.002, 10 }, 10, true },
        { "other size", 60.0, FileState { 0.0, 11 }, 10, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world per row, so the request count starts at zero and no cache entry carries
        // over.
        FolderWorld w;
        w.write("a.md", std::string(c.size, 'x'), c.age);
        std::vector<FolderFileState> files;
        // Turns the row's offset into an absolute time: 1,800,000,000 - 60 - 0.0005. A double near
        // that value has steps of about 0.00000024 s, fine enough for the offset to survive.
        if (c.known)
            files.push_back({ "a.md", w.clock.wall_seconds() - c.age + c.known->mtime, c.known->size });
        // The list is passed even when empty. Without one, and with nothing cached, the folder
        // would be skipped and the rows that expect an upload would fail.
        ASSERT_TRUE(w.sync({ w.folder(files) }).is_ok());
        EXPECT_EQ(w.service.requests(folder_files_path).size(), c.sent ? 1u : 0u);
    }
}

TEST(FolderSync, BatchesOfFiftyNewestFirstWithRemovalsInTheFirst)
{
    FolderWorld w;
    // Ages grow with i, so n0 is the newest and n119 the oldest. 120 files make batches of 50, 50
    // and 20.
    for (int i = 0; i < 120; ++i)
        w.write("n" + std::to_string(i) + ".md", "note " + std::to_string(i), 100.0 + i);
    // None of these names exists on disk, so all three count as removed. They must travel once, in
    // the first batch, whatever their order.
    std::vector<FolderFileState> held = { { "gone1.md", 1.0, 1 }, { "gone2.md", 1.0, 1 }, { "gone3.md", 1.0, 1 } };
    ASSERT_TRUE(w.sync({ w.folder(held) }).is_ok());
    auto batches = w.batches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0]["files"].size(), 50u);
    EXPECT_EQ(batches[1]["files"].size(), 50u);
    EXPECT_EQ(batches[2]["files"].size(), 20u);
    std::vector<std::string> removed = batches[0]["removed"];
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string> { "gone1.md", "gone2.md", "gone3.md" }));
    EXPECT_TRUE(batches[1]["removed"].empty());
    EXPECT_TRUE(batches[2]["removed"].empty());
    EXPECT_EQ(batches[0]["files"][0]["relpath"], "n0.md");
    EXPECT_EQ(batches[2]["files"][19]["relpath"], "n119.md");
    EXPECT_EQ(batches[0]["directory"], w.notes.string());
    EXPECT_EQ(batches[0]["files"][0]["content"], "note 0");

    // The cache now holds the sent files: the next pass from the cache sends nothing.
    ASSERT_TRUE(w.sync({ w.folder(std::nullopt) }).is_ok());
    // Still the three requests of the first pass. A fourth would mean the sent files were not
    // recorded in the cache.
    EXPECT_EQ(w.service.requests(folder_files_path).size(), 3u);
}

TEST(FolderSync, OnlyRemovalsOrNothing)
{
    FolderWorld w;
    w.write("kept.md", "k");
    // Read through the walk rather than computed, so the held time is the very number the sync
    // will compare. The size of 1 matches the single byte written.
    auto kept_mtime = walk_folder(w.notes).files[0].mtime;
    ASSERT_TRUE(w.sync({ w.folder(std::vector<FolderFileState> { { "kept.md", kept_mtime, 1 } }) }).is_ok());
    EXPECT_TRUE(w.service.requests(folder_files_path).empty());

    ASSERT_TRUE(
        w.sync({ w.folder(std::vector<FolderFileState> { { "kept.md", kept_mtime, 1 }, { "gone.md", 5.0, 3 } }) })
            .is_ok());
    auto batches = w.batches();
    ASSERT_EQ(batches.size(), 1u);
    // A removal alone is enough to cause an upload, and the files key is then present as an empty
    // array rather than left out.
    EXPECT_EQ(batches[0]["files"], nlohmann::json::array());
    EXPECT_EQ(batches[0]["removed"], nlohmann::json::array({ "gone.md" }));
}

// The cap must limit what is sent without making the files beyond it look deleted. Removals have
// to be judged against all files found, not just the 2,000 kept.
TEST(FolderSync, OnlyTheNewestTwoThousandFilesCount)
{
    FolderWorld w;
    // f0 is the newest and f2000 the oldest, which makes f2000 the single file past the cap.
    for (int i = 0; i < 2001; ++i)
        w.write("f" + std::to_string(i) + ".txt", "x", 100.0 + i);
    // The oldest file is known with another size; it is past the cap, so neither sent nor removed.
    ASSERT_TRUE(w.sync({ w.folder(std::vector<FolderFileState> { { "f2000.txt", 1.0, 99 } }) }).is_ok());
    size_t sent = 0;
    for (const auto& batch : w.batches()) {
        sent += batch["files"].size();
        EXPECT_TRUE(batch["removed"].empty());
        for (const auto& file : batch["files"])
            EXPECT_NE(file["relpath"], "f2000.txt");
    }
    EXPECT_EQ(sent, 2000u);
    auto entry = w.known.take("f1");
    ASSERT_TRUE(entry);
    // The cached pair is still the service's own, not the real size of 1, because nothing was
    // uploaded for this file.
    EXPECT_EQ(entry->files.at("f2000.txt"), (FileState { 1.0, 99 }));
}

TEST(FolderSync, ClipsAfterRedactionAndSkipsFilesThatAreNotText)
{
    FolderWorld w;
    w.write("exact.md", std::string(200'000, 'a'));
    w.write("over.md", std::string(200'001, 'b'));
    // A secret that straddles the cut: redacted as a whole before the text is clipped.
    const std::string secret = std::string("password = \"") + "hunter2" + "hunter2hunter2\"";
    // The 199,990 letters and a space start the assignment at offset 199,991, so the cut at
    // 200,000 falls inside it, just before the equals sign.
    std::string straddling = std::string(199'990, 'c') + " " + secret + " " + std::string(100, 'd');
    w.write("secret.md", straddling);
    // A lone 0xE9 opens a multi-byte sequence that never continues, so the file is not valid
    // UTF-8. The held pair differs in time and size, which makes the pass try to read it.
    w.write("latin1.md", "caf\xe9");
    ASSERT_TRUE(w.sync({ w.folder(std::vector<FolderFileState> { { "latin1.md", 1.0, 1 } }) }).is_ok());

    auto batches = w.batches();
    ASSERT_EQ(batches.size(), 1u);
    // Keyed by path because all these files have the same age, so newest first does not settle
    // their order.
    std::map<std::string, nlohmann::json> by_path;
    for (const auto& file : batches[0]["files"])
        by_path[file["relpath"]] = file;
    EXPECT_EQ(by_path.count("latin1.md"), 0u);
    // Not UTF-8 is not the same as gone.
    EXPECT_TRUE(batches[0]["removed"].empty());
    // Exactly 200,000 characters is within the limit and goes without the notice; one more brings
    // the clip.
    EXPECT_EQ(by_path["exact.md"]["content"], std::string(200'000, 'a'));
    EXPECT_EQ(
        by_path["over.md"]["content"], std::string(200'000, 'b') + "\n\n[clipped: file exceeds the sync size cap]");
    // The reported size is that of the file on disk, not of the clipped text with its notice.
    EXPECT_EQ(by_path["over.md"]["source_size"], 200'001);
    std::string secret_content = by_path["secret.md"]["content"];
    EXPECT_EQ(secret_content.find("hunter2"), std::string::npos);
    EXPECT_EQ(secret_content, redact::truncate_chars(redact::redact_text(straddling), 200'000));
}

TEST(FolderSync, TheWholeFileIsRedactedBeforeItIsClipped)
{
    FolderWorld w;
    // A key block that redaction shrinks to a few characters, then more text than the clip
    // leaves once the block is gone: all of it fits, so it goes whole and without the notice.
    std::string key = std::string("-----BEGIN RSA ") + "PRIVATE" + " KEY-----\n";
    // 2,000 lines of 65 bytes make 130,000 bytes of key. With its two marker lines and the 180,000
    // letters after it, the text comes to 310,062 bytes.
    for (int i = 0; i < 2'000; ++i)
        key += std::string(64, 'K') + "\n";
    key += std::string("-----END RSA ") + "PRIVATE" + " KEY-----";
    std::string text = key + "\n" + std::string(180'000, 'n');
    // Guards the setup: the raw text must be well over the limit. Clipped first, it would keep
    // only 69,938 of the trailing letters.
    ASSERT_GT(text.size(), 310'000u);
    w.write("shrinks.md", text);
    auto content = folder_file_content(w.notes / "shrinks.md");
    ASSERT_TRUE(content);
    std::string whole = redact::redact_text(text);
    EXPECT_LT(whole.size(), 200'000u);
    // Capital K occurs only in the key lines and in the word KEY of the markers, so finding none
    // shows that the whole block went.
    EXPECT_EQ(content->find('K'), std::string::npos);
    EXPECT_EQ(content->size(), whole.size());
    // Compared as a boolean so that a failure does not print two texts of about 180,000
    // characters.
    EXPECT_TRUE(*content == whole);
}

TEST(FolderSync, HugeFileIsReadInBoundedMemory)
{
    FolderWorld w;
    {
        // The inner scope closes the stream, so all 64 MiB are on disk before the time is set and
        // the file is read.
        std::ofstream out(w.notes / "huge.txt", std::ios::binary);
        std::string block(1 << 20, 'z');
        block.back() = '\n';
        for (int i = 0; i < 64; ++i)
            out << block;
    }
    set_mtime(w.notes / "huge.txt", w.clock.wall_seconds() - 60);
    auto content = folder_file_content(w.notes / "huge.txt");
    ASSERT_TRUE(content);
    EXPECT_EQ(content->size(), 200'000 + std::string_view("\n\n[clipped: file exceeds the sync size cap]").size());

    // A file that turns invalid far beyond the kept head is still refused as a whole.
    {
        std::ofstream out(w.notes / "bad-tail.txt", std::ios::binary);
        // 0xFF never occurs in valid UTF-8. It lies 3 MiB in, far past the 200,000 characters
        // kept, so the check has to run to the end of the file.
        out << std::string(3 << 20, 'y') << "\xff";
    }
    EXPECT_FALSE(folder_file_content(w.notes / "bad-tail.txt"));
    // A multi-byte character split across read blocks is fine.
    {
        std::ofstream out(w.notes / "split.txt", std::ios::binary);
        // 65,535 letters put the first byte of the two-byte character last in a 64 KiB block and
        // its second byte first in the next. The word after it is a separate literal because a hex
        // escape would swallow its leading e.
        out << std::string(64 * 1024 - 1, 'y') << "\xc3\xa9"
            << "end";
    }
    EXPECT_TRUE(folder_file_content(w.notes / "split.txt"));
}

// The first folder needs three batches. The second one fails, so neither the third nor anything
// from the other folder may go out.
TEST(FolderSync, FailedBatchStopsTheFolderAndTheFoldersAfterIt)
{
    FolderWorld w;
    for (int i = 0; i < 120; ++i)
        w.write("n" + std::to_string(i) + ".md", "x", 100.0 + i);
    // Placed beside the notes folder, so the first folder's walk does not pick up its file.
    fs::path second_notes = w.root / "second";
    fs::create_directories(second_notes);
    std::ofstream(second_notes / "s.md") << "s";
    set_mtime(second_notes / "s.md", w.clock.wall_seconds() - 60);

    // The first folder syncs from the cache.
    w.known.keep("f1", w.clock.monotonic_now(), {});
    // Scripted replies are used up in order: the first batch succeeds and the second gets the 500.
    w.service.script(folder_files_path, { .status = 200, .body = "" });
    w.service.script(folder_files_path, { .status = 500, .body = "boom", .content_type = "text/plain" });
    auto result = w.sync({ w.folder(std::nullopt),
        FolderSource { std::string("f2"), second_notes.string(), std::vector<FolderFileState> {} } });
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().message(), "folder upload returned 500 Internal Server Error: boom");
    EXPECT_EQ(w.service.requests(folder_files_path).size(), 2u);
    // The entry is dropped even though the first batch was accepted, so the cache makes no claim
    // about a half-sent folder. The second folder was never reached and has no entry either.
    EXPECT_FALSE(w.known.take("f1"));
    EXPECT_FALSE(w.known.take("f2"));

    // 401 is a failing status like any other here.
    FolderWorld unauthorized;
    unauthorized.write("a.md", "a");
    unauthorized.service.script(folder_files_path, { .status = 401, .body = "" });
    auto denied = unauthorized.sync({ unauthorized.folder() });
    ASSERT_TRUE(denied.is_error());
    // The separator stays when the body is empty, so the message ends in a colon and a space.
    EXPECT_EQ(denied.error().message(), "folder upload returned 401 Unauthorized: ");

    // The quoted body is read as text by its charset.
    FolderWorld latin;
    latin.write("a.md", "a");
    latin.service.script(
        folder_files_path, { .status = 400, .body = "caf\xe9", .content_type = "text/plain; charset=iso-8859-1" });
    auto refused = latin.sync({ latin.folder() });
    ASSERT_TRUE(refused.is_error());
    // The single byte 0xE9 of the answer becomes the two-byte UTF-8 form in the message.
    EXPECT_EQ(refused.error().message(), "folder upload returned 400 Bad Request: caf\xc3\xa9");
}

// The steps build on each other: each starts from the cache and the clock the one before left
// behind.
TEST(FolderSync, CacheRules)
{
    FolderWorld w;
    w.write("a.md", "a");
    // No files and no cache entry: skipped. No id: skipped and never cached.
    ASSERT_TRUE(w.sync({ w.folder(std::nullopt), w.folder(std::nullopt, std::nullopt) }).is_ok());
    EXPECT_TRUE(w.service.requests(folder_files_path).empty());

    // A list from the service: synced and cached with the time of that list.
    ASSERT_TRUE(w.sync({ w.folder() }).is_ok());
    EXPECT_EQ(w.service.requests(folder_files_path).size(), 1u);
    EXPECT_EQ(w.known.fresh(w.clock.monotonic_now()), (std::vector<std::string> { "f1" }));

    // Syncs from the cache keep that time, so the folder drops out of the fresh list after 600 s.
    w.clock.advance(std::chrono::seconds(599));
    ASSERT_TRUE(w.sync({ w.folder(std::nullopt) }).is_ok());
    EXPECT_EQ(w.known.fresh(w.clock.monotonic_now()), (std::vector<std::string> { "f1" }));
    w.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(w.sync({ w.folder(std::nullopt) }).is_ok());
    EXPECT_TRUE(w.known.fresh(w.clock.monotonic_now()).empty());

    // A missing directory: nothing sent, the state kept.
    FolderSource missing { std::string("f1"), (w.root / "nowhere").string(), std::nullopt };
    ASSERT_TRUE(w.sync({ missing }).is_ok());
    // The entry outlives both the 600 s and the missing directory. Freshness only decides the
    // fresh list, not whether the entry is kept.
    EXPECT_TRUE(w.known.take("f1"));

    // Folders the service no longer lists are forgotten.
    w.known.keep("gone", w.clock.monotonic_now(), {});
    // An empty list of folders is a valid pass that names nothing, so every cached folder counts
    // as no longer listed.
    ASSERT_TRUE(w.sync({}).is_ok());
    EXPECT_FALSE(w.known.take("gone"));
}

TEST(FolderSync, UnreadableFoldersNeverReportTheirFilesRemoved)
{
    FolderWorld w;
    w.write("top.md", "t");
    w.write("locked/inner.md", "i");
    // Root ignores permission bits, so the sync runs in an unprivileged child; otherwise the
    // locked directory would be read all the same.
    fs::permissions(w.notes / "locked", fs::perms::none);
    std::vector<FolderFileState> held = { { "locked/inner.md", 1.0, 1 }, { "gone.md", 1.0, 1 } };
    // A fresh client in the child: the parent's connections are not shared.
    auto sync_in_child = [&](const std::vector<FolderFileState>& files) {
        return orr::sync_test::run_unprivileged([&] {
            auto client = HttpClient::create({ .total_timeout = std::chrono::seconds(30) }).release_value();
            // The child has its own cache, so the parent's stays untouched. Only the requests are
            // checked, and the parent's fake service records those.
            KnownFolders known;
            std::string base_url = w.service.base_url();
            return sync_folders(PassContext { *client, base_url, "tok", device }, known, { w.folder(files) }, w.env)
                .is_ok();
        });
    };
    EXPECT_EQ(sync_in_child(held), 0);
    auto batches = w.batches();
    ASSERT_EQ(batches.size(), 1u);
    // Both held files are missing from the walk, but only the one outside the locked directory is
    // known to be gone.
    EXPECT_EQ(batches[0]["removed"], nlohmann::json::array({ "gone.md" }));
    EXPECT_EQ(FolderWorld::relpaths(batches[0]), (std::vector<std::string> { "top.md" }));

    // A root that cannot be listed reports nothing at all.
    fs::permissions(w.notes, fs::perms::owner_all);
    // The root must be opened before the directory inside it can be reached, and is closed again
    // only after that.
    fs::permissions(w.notes / "locked", fs::perms::owner_all);
    fs::permissions(w.notes, fs::perms::none);
    EXPECT_EQ(sync_in_child(held), 0);
    // Restored before the check, so a failing expectation does not leave a folder that nobody can
    // list.
    fs::permissions(w.notes,
        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
            | fs::perms::others_exec);
    // The one request is from the first half. The second pass succeeded without sending anything.
    EXPECT_EQ(w.service.requests(folder_files_path).size(), 1u);
}

TEST(FolderSync, FolderPathNamingAFileIsSkippedWithItsStateKept)
{
    FolderWorld w;
    w.write("plain.md", "p");
    FolderSource file_folder { std::string("f1"), (w.notes / "plain.md").string(),
        std::vector<FolderFileState> { { "x.md", 1.0, 1 } } };
    // Not an error: the pass goes on, and the held file is not reported as removed although no
    // walk could find it.
    ASSERT_TRUE(w.sync({ file_folder }).is_ok());
    EXPECT_TRUE(w.service.requests(folder_files_path).empty());
    auto entry = w.known.take("f1");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->files.size(), 1u);
}
