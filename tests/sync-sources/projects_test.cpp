/*
 * Checks the helpers that turn the working directories of coding sessions into projects. The table
 * tests run from plain path comparison, through finding a checkout's root and reading its remote,
 * to formatting a time; the last test shows the pieces at work together, as add_project folds
 * several directories into one map entry and finish turns that entry into the final record. Git
 * layouts are made by hand from folders and small .git files under a scratch folder, so no test
 * runs git itself. Tests share no state beyond the helpers from fixtures.h.
 */
#include "orrivale-sync/sources/projects.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orrivale_sync::sources;
using namespace sources_test;

// Coverage goes by whole path components: "/a/b" covers "/a/b/c" but not "/a/bc", which a bare
// string prefix would let through. Trailing slashes on either side change nothing, letter case
// counts, and an empty directory covers "/x" just as "/" covers "/x/y".
TEST(ProjectPaths, Covers)
{
    struct Case {
        std::string directory, path;
        bool expected;
    };
    const std::vector<Case> cases = {
        { "/a/b", "/a/b", true },
        { "/a/b", "/a/b/", true },
        { "/a/b/", "/a/b", true },
        { "/a/b", "/a/b/c", true },
        { "/a/b", "/a/bc", false },
        { "/a", "/A", false },
        { "/", "/x/y", true },
        { "", "/x", true },
        { "/a/b/c", "/a/b", false },
        { "/a//", "/a/x", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(covers(c.directory, c.path), c.expected) << c.directory << " vs " << c.path;
}

TEST(ProjectPaths, MostSpecificSource)
{
    struct Case {
        std::vector<std::string> directories;
        std::string path;
        int expected; // index, or -1 for none
    };
    // The longest covering directory wins wherever it stands in the list, and a tie goes to the
    // later entry. Length is that of the text as written: "/w/app/" has 7 characters and beats the
    // later "/w/app" with 6, while "/w//" and "/w/a" both have 4, so the later one is chosen.
    const std::vector<Case> cases = {
        { { "/w", "/w/app" }, "/w/app/src", 1 },
        { { "/w/app", "/w" }, "/w/app/src", 0 },
        { { "/w/app/", "/w/app" }, "/w/app/src", 0 },
        { { "/w/app", "/w/app" }, "/w/app/src", 1 },
        { { "/w//", "/w/a" }, "/w/a/b", 1 },
        { { "/x", "/y" }, "/w/a", -1 },
        { {}, "/w", -1 },
    };
    for (const auto& c : cases) {
        std::vector<CodingSource> sources;
        for (size_t i = 0; i < c.directories.size(); ++i)
            sources.push_back({ c.directories[i], "/project-" + std::to_string(i), std::nullopt });
        const CodingSource* got = most_specific_source(sources, c.path);
        // The subtraction is valid only because the result points into sources itself; a pointer
        // to a copy, or a change to the vector after the call, would make the index meaningless.
        int index = got ? static_cast<int>(got - sources.data()) : -1;
        EXPECT_EQ(index, c.expected) << c.path;
    }
}

TEST(ProjectPaths, RepositoryRoots)
{
    fs::path root = scratch("project-roots");
    // This .git is a folder, which marks r/main as a main checkout; the worktree entry inside it
    // is what the .git files below point to.
    fs::create_directories(root / "r/main/.git/worktrees/feature");
    fs::create_directories(root / "r/main/src/deep");
    // A linked worktree has a .git file instead of a folder. Its target lies under .git/worktrees
    // of the main checkout, so sessions in the worktree count towards r/main and not wt/feature.
    write_file(root / "wt/feature/.git", "gitdir: " + (root / "r/main/.git/worktrees/feature").native() + "\n");
    fs::create_directories(root / "wt/feature/lib");
    // A submodule also has a .git file, but its target is under .git/modules, so it stays a
    // project of its own and is not merged into r/main.
    write_file(root / "r/main/vendor/lib/.git", "  gitdir: ../../.git/modules/lib  \n");
    fs::create_directories(root / "r/main/vendor/lib/src");
    // A relative target starts from the folder that holds the .git file:
    // relwt/../r/main/.git/worktrees/feature, less its last three components, gives
    // relwt/../r/main.
    write_file(root / "relwt/.git", "gitdir: ../r/main/.git/worktrees/feature");
    write_file(root / "bad/.git", "not a gitdir line");
    // The text before the last byte is a valid worktree target, but 0xff never occurs in UTF-8, so
    // the whole file is refused and the folder holding it is the answer.
    write_file(root / "binary/.git", "gitdir: " + (root / "r/main/.git/worktrees/feature").native() + "\xff");
    fs::create_directories(root / "plain/sub");
    // The link has to be resolved before the walk upwards; the parents of the link as written do
    // not include r/main.
    fs::create_symlink(root / "r/main/src", root / "link-to-src");

    struct Case {
        fs::path path;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        { root / "r/main/src/deep", root / "r/main" },
        { root / "r/main", root / "r/main" },
        { root / "wt/feature/lib", root / "r/main" },
        { root / "r/main/vendor/lib/src", root / "r/main/vendor/lib" },
        { root / "relwt", root / "relwt/../r/main" }, // ".." is kept as written
        { root / "bad", root / "bad" },
        { root / "binary", root / "binary" }, // a .git file that is not text
        { root / "link-to-src", root / "r/main" },
        // Without a ".git" on the way up the answer is the start itself (or the checkout that
        // holds the scratch folder).
        { root / "plain/sub", enclosing_repository(root).value_or(root / "plain/sub") },
        { root / "missing/x", enclosing_repository(root).value_or(root / "missing/x") },
    };
    // Path equality compares components without resolving "..", so the relwt row checks the exact
    // spelling of the answer.
    for (const auto& c : cases)
        EXPECT_EQ(canonical_project_directory(c.path), c.expected) << c.path;
}

// A usable remote becomes lower-case host/path, without scheme, user, port, query, fragment,
// trailing slash and one ".git", so that different URL forms of one repository give the same text.
// Anything else gives no value.
TEST(ProjectPaths, GitRemotes)
{
    fs::path root = scratch("project-remotes");
    struct Case {
        std::string name;
        std::string config;
        std::optional<std::string> expected;
    };
    // "git@host:" is 9 bytes, so 292 more make 301, one over the limit. The limit applies to the
    // URL as written, not to the shortened result.
    const std::string long_url = "git@host:" + std::string(292, 'a'); // 301 bytes
    // The choice of remote comes before the check of its URL: origin wins even when listed later,
    // and an unusable origin ends the search without trying the others. The no-break space row
    // splits its literal because a "b" straight after \xA0 would be read as part of the hex
    // escape.
    const std::vector<Case> cases = {
        { "short form", "[remote \"origin\"]\n\turl = git@CodeHost:Team/App.git\n", "codehost/team/app" },
        { "ssh with port and slash", "[remote \"origin\"]\r\n  url = ssh://deploy@CodeHost:2222/Team/Repo.git/\r\n",
            "codehost/team/repo" },
        { "https with credentials", "[remote \"origin\"]\nurl=https://user:pw@Code.Host/Team/Repo\n",
            "code.host/team/repo" },
        { "only upstream", "[core]\n\tbare = false\n[remote \"upstream\"]\n\turl = git@host:up/stream.git\n",
            "host/up/stream" },
        { "origin preferred over an earlier remote",
            "[remote \"a\"]\nurl = git@h:a/a\n[remote \"origin\"]\nurl = git@h:o/o\n", "h/o/o" },
        { "unusable origin is not replaced",
            "[remote \"origin\"]\nurl = /srv/repo.git\n[remote \"b\"]\nurl = git@h:b/b\n", std::nullopt },
        { "first of two url lines", "[remote \"origin\"]\nurl = git@h:first/one\nurl = git@h:second/two\n",
            "h/first/one" },
        { "301 bytes", "[remote \"origin\"]\nurl = " + long_url + "\n", std::nullopt },
        { "300 bytes", "[remote \"origin\"]\nurl = " + long_url.substr(0, 300) + "\n",
            "host/" + std::string(291, 'a') },
        { "a blank inside", "[remote \"origin\"]\nurl = git@h:a b/c\n", std::nullopt },
        { "file URL", "[remote \"origin\"]\nurl = file:///x/repo\n", std::nullopt },
        { "relative path", "[remote \"origin\"]\nurl = ../repo\n", std::nullopt },
        { "colon alone", "[remote \"origin\"]\nurl = codehost:\n", std::nullopt },
        { "colon and slash", "[remote \"origin\"]\nurl = codehost:/\n", std::nullopt },
        { "dot-dot segment", "[remote \"origin\"]\nurl = ssh://h/team/../x.git\n", std::nullopt },
        { "one .git removed", "[remote \"origin\"]\nurl = codehost:team/app.git.git\n", "codehost/team/app.git" },
        { "key in capitals", "[remote \"origin\"]\nURL = git@h:a/b\n", std::nullopt },
        { "push URL", "[remote \"origin\"]\npushurl = git@h:a/b\n", std::nullopt },
        { "not a remote section", "[branch \"main\"]\nurl = git@h:a/b\n", std::nullopt },
        { "query and fragment dropped", "[remote \"origin\"]\nurl = https://h/team/app.git?private_token=abc#frag\n",
            "h/team/app" },
        { "unicode lower-case", "[remote \"origin\"]\nurl = git@H\xC3\x84ST:\xC3\x96rg/Repo\n",
            "h\xC3\xA4st/\xC3\xB6rg/repo" },
        { "no-break space counts as white space",
            "[remote \"origin\"]\nurl = git@h:a\xC2\xA0"
            "b\n",
            std::nullopt },
        { "no remote", "[core]\n", std::nullopt },
        { "not UTF-8", "[remote \"origin\"]\nurl = git@h:a/\xff\n", std::nullopt },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case keeps one case's config from being read by the next.
        fs::path repo = root / std::to_string(n++);
        write_file(repo / ".git/config", c.config);
        EXPECT_EQ(git_remote(repo), c.expected);
    }
    EXPECT_EQ(git_remote(root / "no-such-repo"), std::nullopt);
}

TEST(ProjectPaths, Rfc3339Times)
{
    struct Case {
        double seconds;
        std::optional<std::string> expected;
    };
    // Fractions are cut, not rounded, so 1.9 gives second 1. Zero, negative and NaN times count as
    // no time. Years above 9999 take a plus sign, and the last second of year 262142 is the
    // highest accepted value; one second more gives no value.
    const std::vector<Case> cases = {
        { 1.9, "1970-01-01T00:00:01+00:00" },
        { 0.0, std::nullopt },
        { -5.0, std::nullopt },
        { std::nan(""), std::nullopt },
        { 1750000000.75, "2025-06-15T15:06:40+00:00" },
        { 951782400.0, "2000-02-29T00:00:00+00:00" },
        { 253402300800.0, "+10000-01-01T00:00:00+00:00" },
        { 8210266876799.0, "+262142-12-31T23:59:59+00:00" },
        { 8210266876800.0, std::nullopt },
        { 1e300, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(rfc3339_seconds(c.seconds), c.expected) << c.seconds;
}

TEST(ProjectPaths, AddProjectGroupsByRepository)
{
    fs::path root = scratch("project-add");
    fs::create_directories(root / "repo/.git");
    fs::create_directories(root / "repo/a");
    fs::create_directories(root / "repo/b");
    ProjectMap projects;
    add_project(projects, (root / "repo/a").native(), "codex", 10, 100.0);
    add_project(projects, (root / "repo/b").native(), "claude_code", 5, 50.0);
    // This call tests three merges at once: "b/" must not become a second workspace beside "b",
    // the byte sum must stop at UINT64_MAX instead of wrapping round to 14, and a NaN time must
    // not displace the latest one, 100.0.
    add_project(projects, (root / "repo/b/").native(), "codex", UINT64_MAX, std::nan(""));
    // From here on nothing may add an entry: a relative path, a missing folder, and /tmp in two
    // spellings, the second of which matches only after normalising.
    add_project(projects, "relative/path", "codex", 1, 1.0);
    add_project(projects, (root / "missing").native(), "codex", 1, 1.0);
    add_project(projects, "/tmp", "codex", 1, 1.0);
    add_project(projects, "//tmp/.", "codex", 1, 1.0);
    ASSERT_EQ(projects.size(), 1u);
    // finish consumes the entry, so the map's value must not be read after this.
    CodingProject p = std::move(projects.begin()->second).finish();
    EXPECT_EQ(p.directory, (root / "repo").native());
    EXPECT_EQ(p.name, "repo");
    EXPECT_EQ(p.harnesses, (std::vector<std::string> { "claude_code", "codex" }));
    EXPECT_EQ(p.workspaces, (std::vector<std::string> { (root / "repo/a").native(), (root / "repo/b").native() }));
    // Each accepted call counts as one session, even when its workspace is already known.
    EXPECT_EQ(p.available_session_count, 3u);
    EXPECT_EQ(p.available_trace_bytes, UINT64_MAX);
    EXPECT_EQ(p.last_session_at, "1970-01-01T00:01:40+00:00");
    EXPECT_EQ(p.remote, std::nullopt);

    // The root has no last component.
    ProjectMap at_root;
    // Unlike /tmp, the root is accepted, and it takes a fixed fallback name.
    add_project(at_root, "/", "pi", 0, 0.0);
    ASSERT_EQ(at_root.size(), 1u);
    EXPECT_EQ(std::move(at_root.begin()->second).finish().name, "Project");
}
