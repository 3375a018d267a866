/*
 * Lays out trees of session files in a scratch folder and checks what the source code under test
 * makes of them. The checks follow a path from the bottom up: walking a folder, finding the
 * harness roots, listing candidates from header lines, and reading a candidate's text. Fixtures
 * get chosen modification times, because listing order and the since limit depend on them. Where
 * permissions are closed, the test skips itself for root.
 */
#include "orrivale-sync/sources/candidate_text.h"
#include "orrivale-sync/sources/candidates.h"
#include "orrivale-sync/sources/walker.h"

#include "core/unicode.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace orrivale_sync::sources;
using namespace sources_test;

namespace {

// A whole number of seconds, so that offsets such as 0.25 stay exact both in a double and in file
// nanoseconds. The tests can then compare times with plain equality.
constexpr double T0 = 1750000000.0;

std::string header_claude(const std::string& cwd)
{
    // The cwd is pasted in without JSON escaping, so it must hold no quote or backslash.
    return "{\"type\":\"user\",\"cwd\":\"" + cwd + "\",\"message\":{}}";
}
std::string header_codex(const std::string& payload)
{
    // An empty payload leaves the member out altogether instead of writing null, which is how the
    // header without a payload is made.
    return "{\"timestamp\":\"2025-06-01T10:00:00Z\",\"type\":\"session_meta\""
        + (payload.empty() ? "" : ",\"payload\":" + payload) + "}";
}
std::string header_pi(const std::string& members)
{
    // The members follow straight after the version, so the argument has to begin with a comma, as
    // in ",\"id\":\"x\"".
    return "{\"type\":\"session\",\"version\":3" + members + "}";
}

// Searches by the last part of source_key, not of path. The key holds the name with invalid bytes
// replaced, so a file with an odd name is found under its U+FFFD spelling. The pointer refers into
// the vector passed in and is null when no candidate has that name.
const TraceCandidate* find_by_name(const std::vector<TraceCandidate>& all, const std::string& file_name)
{
    for (const auto& c : all) {
        if (fs::path(c.source_key).filename() == file_name)
            return &c;
    }
    return nullptr;
}

} // namespace

TEST(DirectoryWalker, PreOrderWithoutFollowingLinks)
{
    fs::path root = scratch("walker");
    write_file(root / "a/x.txt", "x");
    write_file(root / "a/b/y.txt", "y");
    write_file(root / "c.txt", "c");
    // One link leads to a folder and the next to a file inside that folder, so both kinds must
    // come out as Symlink. Entering the folder link would add a second copy of everything under
    // "a".
    fs::create_symlink(root / "a", root / "link-to-a");
    fs::create_symlink(root / "c.txt", root / "a/link-to-c");

    std::vector<std::pair<std::string, EntryKind>> seen;
    std::vector<std::string> unreadable;
    WalkVisitor visitor;
    // The relative path is taken from the text alone. Resolving it on disk would turn "link-to-a"
    // into "a" and hide the link.
    visitor.on_entry = [&](const WalkEntry& e) { seen.emplace_back(e.path.lexically_relative(root).native(), e.kind); };
    visitor.on_unreadable_folder = [&](const fs::path& p, int) { unreadable.push_back(p.native()); };
    walk_tree(root, visitor);

    std::map<std::string, EntryKind> kinds(seen.begin(), seen.end());
    // The seven are a, a/x.txt, a/b, a/b/y.txt, a/link-to-c, c.txt and link-to-a; the root itself
    // is not reported. The size is taken from the vector because the map would swallow an entry
    // reported twice.
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(kinds["link-to-a"], EntryKind::Symlink);
    EXPECT_EQ(kinds["a/link-to-c"], EntryKind::Symlink);
    EXPECT_EQ(kinds["a/b"], EntryKind::Directory);
    EXPECT_EQ(kinds["a/b/y.txt"], EntryKind::File);
    EXPECT_EQ(kinds.count("link-to-a/x.txt"), 0u);
    // Each folder's entries come right after it, before anything outside it.
    for (const std::string folder : { "a", "a/b" }) {
        // Skips the unbroken run of entries that start with the folder's name and a slash, then
        // requires that no later entry has that prefix. Sibling order is left open, since a
        // directory may list its entries in any order.
        auto start = std::find_if(seen.begin(), seen.end(), [&](auto& s) { return s.first == folder; });
        ASSERT_NE(start, seen.end());
        auto it = start + 1;
        while (it != seen.end() && it->first.rfind(folder + "/", 0) == 0)
            ++it;
        for (; it != seen.end(); ++it)
            EXPECT_NE(it->first.rfind(folder + "/", 0), 0u) << it->first << " came after leaving " << folder;
    }
    EXPECT_TRUE(unreadable.empty());

    // A root that is a link to a folder is entered; a missing root is reported, not walked.
    seen.clear();
    walk_tree(root / "link-to-a", visitor);
    // The four are x.txt, b, b/y.txt and link-to-c, so a link given as the root is followed while
    // a link met inside is still just reported.
    EXPECT_EQ(seen.size(), 4u);
    walk_tree(root / "missing", visitor);
    // The list was still empty after the first walk, so the one entry comes from the linked or the
    // missing root, and the next check pins it to the missing one.
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable[0], (root / "missing").native());
}

TEST(DirectoryWalker, AFolderThatVanishesIsReportedAndTheWalkGoesOn)
{
    // Works as root too: the folder is gone by the time the walker lists it.
    fs::path root = scratch("walker-vanishing");
    write_file(root / "doomed/x.txt", "x");
    write_file(root / "kept/y.txt", "y");
    std::vector<std::string> seen, unreadable;
    WalkVisitor visitor;
    visitor.on_entry = [&](const WalkEntry& e) {
        seen.push_back(e.path.lexically_relative(root).native());
        // Deleting from inside the callback works because a folder is reported before it is
        // listed. By the time the walker opens "doomed" it is gone, which gives the ENOENT checked
        // below.
        if (e.path.filename() == "doomed")
            fs::remove_all(e.path);
    };
    visitor.on_unreadable_folder = [&](const fs::path& p, int error) {
        unreadable.push_back(p.lexically_relative(root).native());
        EXPECT_EQ(error, ENOENT);
    };
    walk_tree(root, visitor);
    EXPECT_EQ(unreadable, std::vector<std::string> { "doomed" });
    // Holds whether "kept" is walked before or after "doomed", so the test does not depend on
    // directory order.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "kept/y.txt"), seen.end());
}

TEST(DirectoryWalker, ReportsFoldersItCannotList)
{
    if (running_as_root())
        GTEST_SKIP() << "permissions do not stop root";
    fs::path root = scratch("walker-unreadable");
    write_file(root / "closed/inside.txt", "x");
    write_file(root / "open/inside.txt", "x");
    fs::permissions(root / "closed", fs::perms::none);
    std::vector<std::string> seen, unreadable;
    WalkVisitor visitor;
    visitor.on_entry = [&](const WalkEntry& e) { seen.push_back(e.path.lexically_relative(root).native()); };
    visitor.on_unreadable_folder
        = [&](const fs::path& p, int) { unreadable.push_back(p.lexically_relative(root).native()); };
    walk_tree(root, visitor);
    // Opened again before the checks so that the tree can be removed later.
    fs::permissions(root / "closed", fs::perms::owner_all);
    EXPECT_EQ(unreadable, std::vector<std::string> { "closed" });
    EXPECT_NE(std::find(seen.begin(), seen.end(), "open/inside.txt"), seen.end());
}

TEST(HarnessRoots, DataFolderFollowsAnAbsoluteXdgDataHome)
{
    struct Case {
        std::optional<std::string> xdg;
        std::string expected;
    };
    // Unset, empty and relative values fall back to .local/share under home. An absolute path
    // alone replaces it.
    const std::vector<Case> cases = {
        { std::nullopt, "/h/.local/share/opencode/opencode.db" },
        { "", "/h/.local/share/opencode/opencode.db" },
        { "data", "/h/.local/share/opencode/opencode.db" },
        { "/x/data", "/x/data/opencode/opencode.db" },
    };
    for (const auto& c : cases) {
        auto roots = harness_roots({ "/h", c.xdg });
        EXPECT_EQ(roots.at("opencode"), c.expected);
        // The other four roots hang off home and must stay the same whatever the XDG value is.
        EXPECT_EQ(roots.at("claude_code"), "/h/.claude/projects");
        EXPECT_EQ(roots.at("codex"), "/h/.codex/sessions");
        EXPECT_EQ(roots.at("pi"), "/h/.pi/agent/sessions");
        EXPECT_EQ(roots.at("oh_my_pi"), "/h/.omp/agent/sessions");
    }
}

TEST(HarnessRoots, EpochSeconds)
{
    using namespace std::chrono;
    EXPECT_EQ(epoch_seconds(system_clock::time_point(milliseconds(1500))), 1.5);
    // Times before 1970 become zero instead of negative.
    EXPECT_EQ(epoch_seconds(system_clock::time_point(seconds(-5))), 0.0);
    // Nanoseconds count forward from tv_sec, so this is -1 + 0.5 = -0.5 seconds, which also
    // becomes zero.
    struct timespec before {
        - 1, 500000000
    };
    EXPECT_EQ(epoch_seconds(before), 0.0);
}

TEST(TraceCandidates, HeaderRulesOfEachHarness)
{
    fs::path home = scratch("candidates") / "home";
    // Deliberately unlike the folder name "-w-app", so a cwd derived from the folder instead of
    // the header would fail.
    const std::string w = "/srv/code/app";
    fs::path claude = home / ".claude/projects/-w-app";
    fs::path codex = home / ".codex/sessions/2025/06/01";
    fs::path pi = home / ".pi/agent/sessions/--w-lib--";
    fs::path omp = home / ".omp/agent/sessions/--w-omp--";
    double t = T0;
    // Each call steps ten seconds further back, so a file written later in this test is older. The
    // first gets T0 - 10, which the last check relies on.
    auto next = [&] { return t -= 10; };

    write_file(claude / "c-summary-first.jsonl", lines({ "{\"type\":\"summary\"}", header_claude(w) }), next());
    std::string at300;
    for (int i = 1; i < 300; ++i)
        at300 += "{\"n\":" + std::to_string(i) + "}\n";
    write_file(claude / "c-line-300.jsonl", at300 + header_claude(w) + "\n", next());
    write_file(claude / "c-line-301.jsonl", at300 + "{}\n" + header_claude(w) + "\n", next());
    // A cwd that is null or a number does not count as a header, so the file is not listed.
    write_file(claude / "c-null-cwd.jsonl", lines({ "{\"cwd\":null}", "{\"cwd\":5}" }), next());
    // Invalid UTF-8, plain text, a header behind a byte order mark and a 3 MiB line are passed
    // over in turn. The last header is taken in spite of its CRLF ending, so the expected cwd is w
    // and not "/bom".
    write_file(claude / "c-bad-lines.jsonl",
        std::string("\xff\xfe not utf8\nnot json\n\xEF\xBB\xBF") + header_claude("/bom") + "\n"
            + std::string(3 * 1024 * 1024, 'x') + "\n" + header_claude(w) + "\r\n",
        next());
    // An empty string still counts as a cwd: the file is listed, with the cwd left empty.
    write_file(claude / "c-empty-cwd.jsonl", lines({ header_claude("") }), next());
    // A line nested 128 levels deep is not JSON; one level less is.
    auto nested_cwd = [](const std::string& cwd, int depth) {
        // The outer object is one level, so depth 127 means 126 arrays inside it. At 127 the first
        // line gives "/deep"; at 128 it is passed over and the second line gives w.
        return "{\"cwd\":\"" + cwd + "\",\"x\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    write_file(claude / "c-deep-127.jsonl", lines({ nested_cwd("/deep", 127), header_claude(w) }), next());
    write_file(claude / "c-deep-128.jsonl", lines({ nested_cwd("/deep", 128), header_claude(w) }), next());
    // Folders that start with a dot are walked like others.
    write_file(claude / ".hidden/deeper/c-hidden.jsonl", lines({ header_claude(w) }), next());
    // The extension is matched by case, so a valid header does not help here.
    write_file(claude / "c-caps.JSONL", lines({ header_claude(w) }), next());
    // A name that is just ".jsonl" has a stem and no extension in std::filesystem terms.
    write_file(claude / ".jsonl", lines({ header_claude(w) }), next());
    write_file(claude / "c-notes.txt", lines({ header_claude(w) }), next());
    // The target is a valid session, so listing the link as well would show that session twice.
    fs::create_symlink(claude / "c-summary-first.jsonl", claude / "c-link.jsonl");

    // Lines of another type before session_meta are passed over, and the id comes from the payload
    // instead of the file name.
    write_file(codex / "rollout-2025-06-01T10-00-00-aaa.jsonl",
        lines({ "{\"type\":\"event\"}", header_codex("{\"id\":\"codex-id\",\"cwd\":\"/srv/code/app/sub\"}") }), next());
    // Without an id in the header, the file name without its extension becomes the session id.
    write_file(codex / "rollout-no-id.jsonl", lines({ header_codex("{\"cwd\":\"/srv/code/app\"}") }), next());
    // The first session_meta line settles the file. It has no payload, so the complete header on
    // the second line is not used.
    write_file(codex / "rollout-no-payload.jsonl",
        lines({ header_codex(""), header_codex("{\"id\":\"x\",\"cwd\":\"/w\"}") }), next());
    write_file(codex / "rollout-no-cwd.jsonl", lines({ header_codex("{\"id\":\"x\"}") }), next());
    // The header is complete, but the name lacks the "rollout-" start that Codex files need.
    write_file(codex / "notes.jsonl", lines({ header_codex("{\"id\":\"n\",\"cwd\":\"/w\"}") }), next());

    write_file(pi / "p-second-line.jsonl",
        lines({ "not json", header_pi(",\"id\":\"pi-id\",\"cwd\":\"/srv/code/lib\"") }), next());
    // Line two is within reach for this format and line five is not, a far shorter search than for
    // Claude files.
    write_file(
        pi / "p-fifth-line.jsonl", lines({ "1", "2", "3", "4", header_pi(",\"id\":\"x\",\"cwd\":\"/w\"") }), next());
    // As with Codex, the first session header decides: it lacks a cwd, so the later one that has
    // it is not used.
    write_file(pi / "p-no-cwd-first.jsonl",
        lines({ header_pi(",\"id\":\"x\""), "{}", header_pi(",\"id\":\"y\",\"cwd\":\"/w\"") }), next());
    write_file(pi / "p-stem-id.jsonl", lines({ header_pi(",\"cwd\":\"/srv/code/lib\"") }), next());
    write_file(omp / "o-first.jsonl", lines({ header_pi(",\"id\":\"omp-id\",\"cwd\":\"/srv/code/omp\"") }), next());

    // A name that is not UTF-8 is still read through its own bytes.
    std::string odd_name = std::string("c-odd-\xff.jsonl");
    write_file(claude / odd_name, lines({ header_claude(w) }), next());

    auto all = collect_file_trace_candidates(home, std::nullopt);

    struct Expect {
        std::string file;
        // When this is none, harness and cwd are not looked at.
        std::optional<std::string> session_id; // none: not listed
        std::string harness;
        std::string cwd;
    };
    const std::vector<Expect> expectations = {
        { "c-summary-first.jsonl", "c-summary-first", "claude_code", w },
        { "c-line-300.jsonl", "c-line-300", "claude_code", w },
        { "c-line-301.jsonl", std::nullopt, "", "" },
        { "c-null-cwd.jsonl", std::nullopt, "", "" },
        { "c-bad-lines.jsonl", "c-bad-lines", "claude_code", w },
        { "c-empty-cwd.jsonl", "c-empty-cwd", "claude_code", "" },
        { "c-deep-127.jsonl", "c-deep-127", "claude_code", "/deep" },
        { "c-deep-128.jsonl", "c-deep-128", "claude_code", w },
        { "c-hidden.jsonl", "c-hidden", "claude_code", w },
        { "c-caps.JSONL", std::nullopt, "", "" },
        { ".jsonl", std::nullopt, "", "" },
        { "c-notes.txt", std::nullopt, "", "" },
        { "c-link.jsonl", std::nullopt, "", "" },
        { "rollout-2025-06-01T10-00-00-aaa.jsonl", "codex-id", "codex", "/srv/code/app/sub" },
        { "rollout-no-id.jsonl", "rollout-no-id", "codex", "/srv/code/app" },
        { "rollout-no-payload.jsonl", std::nullopt, "", "" },
        { "rollout-no-cwd.jsonl", std::nullopt, "", "" },
        { "notes.jsonl", std::nullopt, "", "" },
        { "p-second-line.jsonl", "pi-id", "pi", "/srv/code/lib" },
        { "p-fifth-line.jsonl", std::nullopt, "", "" },
        { "p-no-cwd-first.jsonl", std::nullopt, "", "" },
        { "p-stem-id.jsonl", "p-stem-id", "pi", "/srv/code/lib" },
        { "o-first.jsonl", "omp-id", "oh_my_pi", "/srv/code/omp" },
        { "c-odd-\xEF\xBF\xBD.jsonl", "c-odd-\xEF\xBF\xBD", "claude_code", w },
    };
    // Counts the files that should be listed. Comparing it with the full result afterwards catches
    // candidates that no row expects.
    size_t listed = 0;
    for (const auto& e : expectations) {
        SCOPED_TRACE(e.file);
        const TraceCandidate* c = find_by_name(all, e.file);
        if (!e.session_id) {
            EXPECT_EQ(c, nullptr);
            continue;
        }
        ++listed;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->session_id, *e.session_id);
        EXPECT_EQ(c->harness, e.harness);
        EXPECT_EQ(c->cwd, e.cwd);
        // Listing leaves the text on disk; it is read when read_candidate_text is called.
        EXPECT_FALSE(c->content.has_value());
        EXPECT_EQ(c->size, fs::file_size(c->path));
        auto text = read_candidate_text(*c);
        ASSERT_TRUE(text.is_ok()) << text.error().chain();
        std::ifstream in(c->path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The whole file comes back, not just the lines up to the header, with invalid bytes
        // replaced.
        EXPECT_EQ(text.value(), orr::decode_lossy(bytes));
    }
    EXPECT_EQ(all.size(), listed);

    // Grouped by harness in fixed order, each group newest first.
    std::vector<std::string> order;
    for (const auto& c : all)
        order.push_back(c.harness);
    std::vector<std::string> expected_groups = order;
    // A stable sort by rank changes nothing if the groups are already in order, so equality proves
    // the grouping.
    std::stable_sort(expected_groups.begin(), expected_groups.end(), [](const std::string& a, const std::string& b) {
        auto rank = [](const std::string& h) { return h == "claude_code" ? 0 : h == "codex" ? 1 : h == "pi" ? 2 : 3; };
        return rank(a) < rank(b);
    });
    EXPECT_EQ(order, expected_groups);
    for (size_t i = 1; i < all.size(); ++i) {
        // Times are compared within a group alone. The odd-named Claude file was written last and
        // is the oldest, so the Codex file after it is newer.
        if (all[i].harness == all[i - 1].harness) {
            EXPECT_GE(all[i - 1].mtime, all[i].mtime);
        }
    }
    EXPECT_EQ(find_by_name(all, "c-summary-first.jsonl")->mtime, T0 - 10);
}

TEST(TraceCandidates, SinceIsInclusiveAndAppliedBeforeOpening)
{
    fs::path home = scratch("candidates-since") / "home";
    fs::path dir = home / ".claude/projects/p";
    write_file(dir / "at.jsonl", lines({ header_claude("/w") }), T0);
    write_file(dir / "older.jsonl", lines({ header_claude("/w") }), T0 - 1);
    // A fraction of a second is enough to sort ahead of T0, so times must not be cut to whole
    // seconds.
    write_file(dir / "newer.jsonl", lines({ header_claude("/w") }), T0 + 0.25);
    auto listed = collect_file_trace_candidates(home, T0);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(fs::path(listed[0].source_key).filename(), "newer.jsonl");
    EXPECT_EQ(fs::path(listed[1].source_key).filename(), "at.jsonl");
    EXPECT_EQ(listed[0].mtime, T0 + 0.25);

    // The extension is passed without its dot. With no limit, the file that the call above left
    // out appears last.
    auto paths = recent_files(dir, "jsonl", std::nullopt);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[2].filename(), "older.jsonl");
}

TEST(TraceCandidates, EqualTimesKeepWalkOrder)
{
    fs::path dir = scratch("candidates-ties") / "root";
    for (const char* name : { "m.jsonl", "b.jsonl", "x.jsonl", "a.jsonl", "q.jsonl" })
        write_file(dir / name, "{}\n", T0);
    write_file(dir / "newest.jsonl", "{}\n", T0 + 1);
    // The expected order is recorded from a real walk, since the file system decides it and the
    // names say nothing about it.
    std::vector<fs::path> walked;
    WalkVisitor visitor;
    visitor.on_entry = [&](const WalkEntry& e) {
        if (e.path.filename() != "newest.jsonl")
            walked.push_back(e.path);
    };
    walk_tree(dir, visitor);
    auto listed = recent_files(dir, "jsonl", std::nullopt);
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(listed[0].filename(), "newest.jsonl");
    // The newest file may turn up anywhere in the walk but must be listed first, so it is kept out
    // of the recorded walk and skipped here.
    EXPECT_EQ(std::vector<fs::path>(listed.begin() + 1, listed.end()), walked);
}

TEST(TraceCandidates, AnUnreadableFolderLeavesTheOthersListed)
{
    if (running_as_root())
        GTEST_SKIP() << "permissions do not stop root";
    fs::path home = scratch("candidates-unreadable") / "home";
    // The three headers are equally valid, so permissions are the one reason that two of them are
    // missing from the result.
    write_file(home / ".claude/projects/closed/a.jsonl", lines({ header_claude("/w") }), T0);
    write_file(home / ".claude/projects/open/b.jsonl", lines({ header_claude("/w") }), T0);
    write_file(home / ".claude/projects/unreadable.jsonl", lines({ header_claude("/w") }), T0);
    fs::permissions(home / ".claude/projects/closed", fs::perms::none);
    fs::permissions(home / ".claude/projects/unreadable.jsonl", fs::perms::none);
    auto listed = collect_file_trace_candidates(home, std::nullopt);
    // Must come before the ASSERT below, which leaves the test on failure and would leave the
    // folder closed.
    fs::permissions(home / ".claude/projects/closed", fs::perms::owner_all);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(fs::path(listed[0].source_key).filename(), "b.jsonl");
}

TEST(TraceCandidates, AHeaderLineOverTheCapIsPassedOverWithoutBeingHeld)
{
    fs::path home = scratch("candidates-huge-line") / "home";
    fs::path file = home / ".claude/projects/p/huge.jsonl";
    fs::create_directories(file.parent_path());
    {
        std::ofstream out(file, std::ios::binary);
        // A line beyond 64 MiB that would be JSON with a cwd if it were read whole.
        out << "{\"cwd\":\"/first\",\"pad\":\"";
        std::string block(1 << 20, 'p');
        // 65 blocks of 1 MiB put the line just past the 64 MiB cap. They are streamed out so that
        // the test does not build the whole line in memory either.
        for (int i = 0; i < 65; ++i)
            out << block;
        out << "\"}\n" << header_claude("/second") << "\n";
    }
    auto listed = collect_file_trace_candidates(home, std::nullopt);
    ASSERT_EQ(listed.size(), 1u);
    // Getting "/second" shows that the long line was skipped and that reading picked up again at
    // the next line.
    EXPECT_EQ(listed[0].cwd, "/second");
    fs::remove(file);
}

TEST(TraceCandidates, ReadingAMissingFileNamesIt)
{
    TraceCandidate gone;
    gone.harness = "claude_code";
    gone.source_key = "/nowhere/x.jsonl";
    gone.path = "/nowhere/x.jsonl";
    auto text = read_candidate_text(gone);
    ASSERT_TRUE(text.is_error());
    EXPECT_EQ(text.error().chain(), "could not read /nowhere/x.jsonl: No such file or directory");

    TraceCandidate in_memory = gone;
    // The path still names a missing file, so success here means that held content is used without
    // touching the disk.
    in_memory.content = "held";
    EXPECT_EQ(read_candidate_text(in_memory).value(), "held");

    // Invalid bytes read as U+FFFD, one per maximal ill-formed part.
    fs::path file = scratch("candidates-lossy") / "t.jsonl";
    // F0 9F 98 is the start of a four-byte character that breaks off, so it gives one mark. C0
    // cannot start a character and 80 cannot stand alone, so they give two.
    write_file(file, "a\xF0\x9F\x98 b\xC0\x80");
    TraceCandidate lossy = gone;
    lossy.path = file;
    EXPECT_EQ(read_candidate_text(lossy).value(), "a\xEF\xBF\xBD b\xEF\xBF\xBD\xEF\xBF\xBD");
}
