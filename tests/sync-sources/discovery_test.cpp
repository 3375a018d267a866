/*
 * Runs project discovery over a made-up home and data folder and checks the JSON reply it gives.
 * Session files and an OpenCode database name working directories; discovery maps these to
 * repositories and groups sessions by project and agent. The tests cover a full reply compared as
 * text, an empty home, and an OpenCode store that cannot be read. Expected texts hold placeholders
 * in braces, filled in at run time because paths and sizes depend on the scratch folder.
 */
#include "orrivale-sync/sources/discovery.h"

#include "fixtures.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace orrivale_sync::sources;
using namespace sources_test;

namespace {

constexpr double T0 = 1750000000.0; // 2025-06-15T15:06:40+00:00

std::string replace_all(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on after the inserted text, so a replacement that contains the searched text
    // cannot loop. The searched text must not be empty.
    for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

// Creates the session table with the three columns this test fills; time_updated is in
// milliseconds. An ASSERT that fails here leaves this helper but not the test that called it.
void make_opencode(const fs::path& db_path, const std::vector<std::string>& inserts)
{
    fs::create_directories(db_path.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
    std::string sql = "create table session(id text primary key, directory text, time_updated integer);";
    for (const auto& insert : inserts)
        sql += insert + ";";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The reply when no project is found. {C} and {O} stand for the detected flags of Claude Code and
// OpenCode. The agents keep this order whether or not they are found.
const std::string kNoProjects
    = "{\"agents\":["
      "{\"id\":\"claude_code\",\"label\":\"Claude "
      "Code\",\"detected\":{C},\"project_count\":0,\"last_session_at\":null},"
      "{\"id\":\"codex\",\"label\":\"Codex\",\"detected\":false,\"project_count\":0,\"last_session_at\":null},"
      "{\"id\":\"opencode\",\"label\":\"OpenCode\",\"detected\":{O},\"project_count\":0,\"last_session_at\":null},"
      "{\"id\":\"oh_my_pi\",\"label\":\"Oh My Pi\",\"detected\":false,\"project_count\":0,\"last_session_at\":null},"
      "{\"id\":\"pi\",\"label\":\"Pi\",\"detected\":false,\"project_count\":0,\"last_session_at\":null}],\"projects\":["
      "]}";

} // namespace

TEST(Discovery, GoldenReply)
{
    fs::path R = scratch("discovery-golden");
    fs::path home = R / "home";
    fs::path xdg = R / "xdg";
    // The expected remote is "codehost/team/app": the user and the ".git" ending are dropped, the
    // colon becomes a slash and the letters become lower case.
    write_file(R / "w/app/.git/config", "[remote \"origin\"]\n\turl = git@CodeHost:Team/App.git\n");
    fs::create_directories(R / "w/app/sub");
    fs::create_directories(R / "w/app/.git/worktrees/feat");
    // The remote is not called "origin" and is still used, giving "h/lib".
    write_file(R / "w/lib/.git/config", "[remote \"upstream\"]\n\turl = https://h/lib.git\n");
    // A linked worktree has a ".git" file that points into the main checkout. Its sessions must
    // therefore count for w/app, while wt/feat shows up among that project's workspaces.
    write_file(R / "wt/feat/.git", "gitdir: " + (R / "w/app/.git/worktrees/feat").native() + "\n");
    fs::create_directories(R / "scratch");
    // The fixture is its own outer repository, so "scratch" (no ".git" of its own) belongs to it
    // wherever the scratch folder lies.
    fs::create_directories(R / ".git");

    std::string claude
        = "{\"type\":\"summary\",\"summary\":\"s\"}\n{\"type\":\"user\",\"cwd\":\"" + (R / "w/app").native() + "\"}\n";
    std::string claude_wt = "{\"cwd\":\"" + (R / "wt/feat").native() + "\"}\n";
    std::string codex
        = "{\"type\":\"session_meta\",\"payload\":{\"id\":\"c1\",\"cwd\":\"" + (R / "w/app/sub").native() + "\"}}\n";
    std::string pi = "{\"type\":\"session\",\"id\":\"p1\",\"cwd\":\"" + (R / "w/lib").native() + "\"}\n";
    write_file(home / ".claude/projects/-w-app/0a1b.jsonl", claude, T0 - 100);
    write_file(home / ".claude/projects/-wt-feat/0c2d.jsonl", claude_wt, T0 - 300);
    // This working directory does not exist, so the session adds to no project, session count or
    // byte count.
    write_file(home / ".claude/projects/-gone/0e3f.jsonl", "{\"cwd\":\"" + (R / "gone").native() + "\"}\n", T0);
    write_file(home / ".codex/sessions/2025/06/01/rollout-2025-06-01T10-00-00-c1.jsonl", codex, T0 - 50);
    write_file(home / ".pi/agent/sessions/--w-lib--/p1.jsonl", pi, T0 - 200);
    // Newest among the Pi sessions, yet Pi's last_session_at stays at T0 - 200, because a working
    // directory under /tmp is left out.
    write_file(home / ".pi/agent/sessions/--tmp--/p2.jsonl", "{\"type\":\"session\",\"cwd\":\"/tmp\"}\n", T0);
    // The first session is stored as T0 * 1000 milliseconds and makes w/app the newest project.
    // The second has time 0, which comes out as a null last_session_at and puts its project last.
    make_opencode(xdg / "opencode/opencode.db",
        { "insert into session values('s1','" + (R / "w/app").native() + "',"
                + std::to_string(static_cast<long long>(T0) * 1000) + ")",
            "insert into session values('s2','" + (R / "scratch").native() + "',0)" });

    auto reply = discover_local_coding_projects({ home, xdg.native() });
    ASSERT_TRUE(reply.is_ok()) << reply.error().chain();

    // The OpenCode session counts as the fourth session of w/app but adds no bytes, so three file
    // sizes make up the sum.
    uint64_t app_bytes = claude.size() + claude_wt.size() + codex.size();
    // An agent's last_session_at is that of its newest project, not of its own newest file.
    // Codex's file is from T0 - 50, yet Codex shows T0, the time that OpenCode gave to w/app.
    std::string expected
        = "{\"agents\":["
          "{\"id\":\"claude_code\",\"label\":\"Claude "
          "Code\",\"detected\":true,\"project_count\":1,\"last_session_at\":\"2025-06-15T15:06:40+00:00\"},"
          "{\"id\":\"codex\",\"label\":\"Codex\",\"detected\":true,\"project_count\":1,\"last_session_at\":\"2025-06-"
          "15T15:06:40+00:00\"},"
          "{\"id\":\"opencode\",\"label\":\"OpenCode\",\"detected\":true,\"project_count\":2,\"last_session_at\":"
          "\"2025-06-15T15:06:40+00:00\"},"
          "{\"id\":\"oh_my_pi\",\"label\":\"Oh My "
          "Pi\",\"detected\":false,\"project_count\":0,\"last_session_at\":null},"
          "{\"id\":\"pi\",\"label\":\"Pi\",\"detected\":true,\"project_count\":1,\"last_session_at\":\"2025-06-15T15:"
          "03:20+00:00\"}],"
          "\"projects\":["
          "{\"directory\":\"{R}/w/app\",\"name\":\"app\",\"harnesses\":[\"claude_code\",\"codex\",\"opencode\"],"
          "\"workspaces\":[\"{R}/w/app\",\"{R}/w/app/sub\",\"{R}/wt/"
          "feat\"],\"last_session_at\":\"2025-06-15T15:06:40+00:00\","
          "\"available_session_count\":4,\"available_trace_bytes\":{APP_BYTES},\"remote\":\"codehost/team/app\"},"
          "{\"directory\":\"{R}/w/lib\",\"name\":\"lib\",\"harnesses\":[\"pi\"],\"workspaces\":[\"{R}/w/lib\"],"
          "\"last_session_at\":\"2025-06-15T15:03:20+00:00\",\"available_session_count\":1,\"available_trace_bytes\":{"
          "PI_BYTES},"
          "\"remote\":\"h/lib\"},"
          "{\"directory\":\"{R}\",\"name\":\"discovery-golden\",\"harnesses\":[\"opencode\"],\"workspaces\":[\"{R}/"
          "scratch\"],"
          "\"last_session_at\":null,\"available_session_count\":1,\"available_trace_bytes\":0,\"remote\":null}]}";
    expected = replace_all(expected, "{R}", R.native());
    expected = replace_all(expected, "{APP_BYTES}", std::to_string(app_bytes));
    expected = replace_all(expected, "{PI_BYTES}", std::to_string(pi.size()));
    // Compared as text, so the order of members, agents, projects and workspaces is checked too.
    EXPECT_EQ(reply.value().dump(), expected);
}

TEST(Discovery, NothingFoundStillListsTheFiveAgents)
{
    fs::path R = scratch("discovery-empty");
    // Neither folder exists, and that is an ordinary empty result, not an error.
    auto reply = discover_local_coding_projects({ R / "home", (R / "xdg").native() });
    ASSERT_TRUE(reply.is_ok());
    EXPECT_EQ(reply.value().dump(), replace_all(replace_all(kNoProjects, "{C}", "false"), "{O}", "false"));
}

TEST(Discovery, ABrokenOpenCodeStoreLeavesTheOtherAgentsListed)
{
    fs::path R = scratch("discovery-broken-store");
    // The folder must exist, or its session would be dropped. It has no ".git" of its own and may
    // belong to a repository around the scratch folder, so the project's directory is not checked.
    fs::create_directories(R / "w/app");
    write_file(R / "home/.claude/projects/p/a.jsonl", "{\"cwd\":\"" + (R / "w/app").native() + "\"}\n", T0);
    write_file(R / "xdg/opencode/opencode.db", "not a database at all, but long enough to be read as one........");
    auto reply = discover_local_coding_projects({ R / "home", (R / "xdg").native() });
    ASSERT_TRUE(reply.is_ok());
    const auto& json = reply.value();
    EXPECT_EQ(json["agents"][2]["id"], "opencode");
    // The file is there, so the agent counts as detected although none of its sessions can be
    // read.
    EXPECT_EQ(json["agents"][2]["detected"], true);
    EXPECT_EQ(json["agents"][2]["project_count"], 0);
    EXPECT_EQ(json["agents"][0]["project_count"], 1);
    ASSERT_EQ(json["projects"].size(), 1u);
    EXPECT_EQ(json["projects"][0]["harnesses"], orr::ordered_json::array({ "claude_code" }));

    // A store folder with the database missing: not detected.
    fs::remove(R / "xdg/opencode/opencode.db");
    // The file had to be removed first, since a folder cannot be created over it.
    fs::create_directories(R / "xdg/opencode/opencode.db"); // a folder where the file should be
    // Detection wants a file at that path; a folder of the same name does not count.
    EXPECT_EQ(
        discover_local_coding_projects({ R / "home", (R / "xdg").native() }).value()["agents"][2]["detected"], false);
}
