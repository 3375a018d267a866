/*
 * Fills small SQLite databases shaped like OpenCode's store and checks how sessions are listed
 * from them and turned into text. A listing gives candidates that carry the database path and the
 * session id, and reading a candidate goes back to the database with those two. The tests also
 * cover unusual ids and paths, stores that are broken or lack a table, a writer at work during the
 * read, and the read-only connection.
 */
#include "orrivale-sync/sources/candidate_text.h"
#include "orrivale-sync/sources/opencode.h"

#include "fixtures.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>

using namespace orrivale_sync::sources;
using namespace sources_test;

namespace {

// A database shaped like OpenCode's, with only the columns the collector reads plus a few more.
class OpenCodeDb {
public:
    // The connection stays open as long as the object lives, so tests usually read beside an open
    // writer. Failures are reported with EXPECT because an ASSERT cannot return from a
    // constructor.
    explicit OpenCodeDb(const fs::path& path, bool with_part = true)
        : m_path(path)
    {
        fs::create_directories(path.parent_path());
        EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
        exec("create table session(id text primary key, title text, directory text, time_created integer, time_updated "
             "integer, "
             "score real, blob blob)");
        exec("create table message(id text primary key, session_id text, time_created integer, data text)");
        // The column zeta comes first in the table but last in the rendered line, which shows that
        // members are sorted by name and do not follow column order.
        if (with_part)
            exec("create table part(zeta text, id text primary key, message_id text, session_id text, time_created "
                 "integer, data text)");
    }
    ~OpenCodeDb() { sqlite3_close(m_db); }

    void exec(const std::string& sql)
    {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "") << " in " << sql;
        // Freeing null is harmless, so the success case needs no branch.
        sqlite3_free(error);
    }

    // The standard rows: s1 with one message and two parts, plus rows the listing must skip.
    void fill(const std::string& directory)
    {
        sqlite3_stmt* stmt = nullptr;
        // This row goes through bound values because infinity and a byte string with invalid UTF-8
        // are awkward to write as SQL text.
        sqlite3_prepare_v2(
            m_db, "insert into session values('s1','first',?1,1,1750000000500,?2,?3)", -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, directory.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(stmt, 2, INFINITY);
        // The literal is split because "\xffb" would be read as one longer hex escape. The length
        // of 3 covers a, 0xFF and b.
        sqlite3_bind_blob(stmt, 3,
            "a\xff"
            "b",
            3, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
        // The NULL directory keeps this session out of the listing.
        exec("insert into session values('s2','no directory',NULL,1,1750000000000,0.5,NULL)");
        // A NULL time does not exclude a session; it is listed with time 0 and so comes last.
        exec("insert into session values('s3','no time','" + directory + "',1,NULL,NULL,NULL)");
        // The id is a BLOB even though the column is declared text. Its time is the newest of
        // these rows, so it would head the listing if it were let in.
        exec("insert into session values(x'7334','blob id','" + directory + "',1,1750000009000,NULL,NULL)");
        // 500 milliseconds must become 0.5 seconds, so the division must keep the fraction.
        exec("insert into session values('s5','half second','" + directory + "',1,500,NULL,NULL)");
        // The secret-like text and the data URL must come through rendering unchanged.
        exec("insert into message "
             "values('m1','s1',10,'{\"text\":\"token=abcdefgh\",\"url\":\"data:image/png;base64,AAAA\"}')");
        // Belongs to another session and must not appear in the text of s1.
        exec("insert into message values('m0','other',5,'x')");
        // p2 goes in before p1 with the same time, so the expected p1, p2 order has to come from
        // the id.
        exec("insert into part values('z','p2','m1','s1',20,'second by id')");
        exec("insert into part values('z','p1','m1','s1',20,'first by id')");
    }

    sqlite3* handle() { return m_db; }

private:
    fs::path m_path;
    sqlite3* m_db = nullptr;
};

fs::path database_under(const fs::path& xdg)
{
    return xdg / "opencode" / "opencode.db";
}

} // namespace

TEST(OpenCodeStore, ListsSessionsNewestFirst)
{
    fs::path root = scratch("opencode-list");
    // A "#" also separates path and id in source_key, so this key holds two of them and cannot
    // simply be cut at the first.
    fs::path xdg = root / "da#ta";
    OpenCodeDb db(database_under(xdg));
    db.fill("/srv/code/app");

    auto listed = collect_opencode_candidates({ root / "home", xdg.native() });
    ASSERT_TRUE(listed.is_ok()) << listed.error().chain();
    const auto& c = listed.value();
    ASSERT_EQ(c.size(), 3u); // s2 (NULL directory) and the BLOB id are left out
    EXPECT_EQ(c[0].session_id, "s1");
    EXPECT_EQ(c[0].mtime, 1750000000.5);
    EXPECT_EQ(c[0].harness, "opencode");
    EXPECT_EQ(c[0].cwd, "/srv/code/app");
    EXPECT_EQ(c[0].size, 0u);
    EXPECT_EQ(c[0].source_key, database_under(xdg).native() + "#s1");
    EXPECT_EQ(c[1].session_id, "s5");
    EXPECT_EQ(c[1].mtime, 0.5);
    EXPECT_EQ(c[2].session_id, "s3");
    EXPECT_EQ(c[2].mtime, 0.0);

    // The session is read from the candidate's database and id, not from its key.
    EXPECT_EQ(c[0].path, database_under(xdg));
    auto text = read_candidate_text(c[0]);
    ASSERT_TRUE(text.is_ok()) << text.error().chain();
    EXPECT_NE(text.value().find("\"id\":\"s1\""), std::string::npos);
}

TEST(OpenCodeStore, ASessionIdWithAHashIsReadAsItIs)
{
    fs::path root = scratch("opencode-hash-id");
    OpenCodeDb db(database_under(root));
    // Cutting the key at its last "#" would give the id "b", which is the other session. The title
    // check below would notice that mix-up.
    db.exec("insert into session values('a#b','t','/w',1,1750000000000,NULL,NULL)");
    db.exec("insert into session values('b','other','/w',1,1,NULL,NULL)");
    auto listed = collect_opencode_candidates({ root / "home", root.native() });
    ASSERT_TRUE(listed.is_ok()) << listed.error().chain();
    ASSERT_EQ(listed.value().front().session_id, "a#b");
    auto text = read_candidate_text(listed.value().front());
    ASSERT_TRUE(text.is_ok()) << text.error().chain();
    EXPECT_NE(text.value().find("\"id\":\"a#b\""), std::string::npos);
    EXPECT_EQ(text.value().find("\"title\":\"other\""), std::string::npos);
}

TEST(OpenCodeStore, ADatabasePathThatIsNotUtf8IsStillRead)
{
    fs::path root = scratch("opencode-raw-path");
    // The raw byte is legal in a path but not in UTF-8. The key shows U+FFFD in its place and so
    // no longer names the real file; reading works because path keeps the original bytes.
    fs::path xdg = root / "data-\xff";
    OpenCodeDb db(database_under(xdg));
    db.fill("/srv/code/app");
    auto listed = collect_opencode_candidates({ root / "home", xdg.native() });
    ASSERT_TRUE(listed.is_ok()) << listed.error().chain();
    const TraceCandidate& c = listed.value().front();
    EXPECT_EQ(c.source_key, (root / "data-\xEF\xBF\xBD" / "opencode" / "opencode.db").native() + "#s1");
    auto text = read_candidate_text(c);
    ASSERT_TRUE(text.is_ok()) << text.error().chain();
    // Nine characters are enough to see a rendered row, as "data" sorts before "type".
    EXPECT_EQ(text.value().substr(0, 9), "{\"data\":{");
}

TEST(OpenCodeStore, RendersASessionAsJsonLines)
{
    fs::path root = scratch("opencode-render");
    OpenCodeDb db(database_under(root));
    db.fill("/srv/code/app");
    auto text = read_opencode_session(database_under(root), "s1");
    ASSERT_TRUE(text.is_ok()) << text.error().chain();
    // The session row comes first, then its message, then its parts, one JSON object to a line.
    // Infinity has no JSON form and becomes null, and the invalid byte in the blob becomes U+FFFD.
    EXPECT_EQ(text.value(),
        "{\"data\":{\"blob\":\"a\xEF\xBF\xBD"
        "b\",\"directory\":\"/srv/code/app\",\"id\":\"s1\",\"score\":null,\"time_created\":1,"
        "\"time_updated\":1750000000500,\"title\":\"first\"},\"type\":\"session\"}\n"
        "{\"data\":{\"data\":\"{\\\"text\\\":\\\"token=abcdefgh\\\",\\\"url\\\":\\\"data:image/"
        "png;base64,AAAA\\\"}\",\"id\":\"m1\","
        "\"session_id\":\"s1\",\"time_created\":10},\"type\":\"message\"}\n"
        "{\"data\":{\"data\":\"first by "
        "id\",\"id\":\"p1\",\"message_id\":\"m1\",\"session_id\":\"s1\",\"time_created\":20,\"zeta\":\"z\"},"
        "\"type\":\"part\"}\n"
        "{\"data\":{\"data\":\"second by "
        "id\",\"id\":\"p2\",\"message_id\":\"m1\",\"session_id\":\"s1\",\"time_created\":20,\"zeta\":\"z\"},"
        "\"type\":\"part\"}\n");

    // A session without rows is one line feed.
    EXPECT_EQ(read_opencode_session(database_under(root), "nothing").value(), "\n");

    // A candidate is read through the same path.
    TraceCandidate candidate;
    // The harness name sends the read to the database. Treated as a plain file, the same path
    // would give raw database bytes.
    candidate.harness = "opencode";
    candidate.session_id = "s5";
    candidate.path = database_under(root);
    EXPECT_EQ(read_candidate_text(candidate).value().substr(0, 9), "{\"data\":{");
}

TEST(OpenCodeStore, BrokenStoresFailWithSqlitesMessage)
{
    fs::path root = scratch("opencode-broken");
    // No database at all: an empty listing.
    auto none = collect_opencode_candidates({ root / "home", (root / "absent").native() });
    ASSERT_TRUE(none.is_ok());
    EXPECT_TRUE(none.value().empty());

    // A file that is not a database.
    write_file(database_under(root / "text"), "this is not a database, just text of some length................");
    auto text = collect_opencode_candidates({ root / "home", (root / "text").native() });
    // Unlike a missing database, a file that is there but unreadable is an error.
    ASSERT_TRUE(text.is_error());
    EXPECT_EQ(text.error().message(), "file is not a database");

    // A store without the part table renders no text.
    {
        // The inner block closes this connection before the store is read.
        OpenCodeDb db(database_under(root / "nopart"), false);
        db.exec("insert into session values('s1','t','/w',1,2,NULL,NULL)");
    }
    auto rendered = read_opencode_session(database_under(root / "nopart"), "s1");
    // The session row exists, but the result is an error and not a text without its parts.
    ASSERT_TRUE(rendered.is_error());
    EXPECT_EQ(rendered.error().message(), "no such table: part");

    // A store without a session table fails the listing.
    {
        sqlite3* raw = nullptr;
        fs::create_directories(database_under(root / "nosession").parent_path());
        // Opened directly because OpenCodeDb would create the session table that has to be absent
        // here.
        sqlite3_open(database_under(root / "nosession").c_str(), &raw);
        sqlite3_exec(raw, "create table other(x)", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    auto missing = collect_opencode_candidates({ root / "home", (root / "nosession").native() });
    ASSERT_TRUE(missing.is_error());
    EXPECT_EQ(missing.error().message(), "no such table: session");
}

TEST(OpenCodeStore, ReadsWhileOpenCodeHoldsAWriteTransaction)
{
    fs::path root = scratch("opencode-wal");
    OpenCodeDb db(database_under(root));
    // Set before the transaction starts, as SQLite cannot switch to WAL inside one. In this mode
    // readers see the last committed state while a writer is busy.
    db.exec("pragma journal_mode=wal");
    db.fill("/srv/code/app");
    // Takes the write lock at once instead of at the first insert.
    db.exec("begin immediate");
    db.exec("insert into session values('s9','uncommitted','/w',1,1750000099000,NULL,NULL)");

    auto listed = collect_opencode_candidates({ root / "home", root.native() });
    ASSERT_TRUE(listed.is_ok()) << listed.error().chain();
    EXPECT_EQ(listed.value().size(), 3u); // the uncommitted row is not seen
    auto text = read_opencode_session(database_under(root), "s1");
    ASSERT_TRUE(text.is_ok()) << text.error().chain();
    db.exec("commit");
}

TEST(OpenCodeStore, OpensReadOnly)
{
    fs::path root = scratch("opencode-readonly");
    {
        // Creates the tables and closes again, so the insert below is valid and the read-only mode
        // is what refuses it.
        OpenCodeDb db(database_under(root));
    }
    auto connection = open_sqlite(database_under(root));
    ASSERT_TRUE(connection.is_ok());
    char* error = nullptr;
    int rc = sqlite3_exec(
        connection.value()->handle(), "insert into message values('x','y',1,'z')", nullptr, nullptr, &error);
    sqlite3_free(error);
    // Extended result codes keep the primary code in their low byte, so the mask accepts the finer
    // read-only variants too.
    EXPECT_EQ(rc & 0xFF, SQLITE_READONLY);
}
