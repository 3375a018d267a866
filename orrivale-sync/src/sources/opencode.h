// OpenCode's session store, read as transcripts.
//
// OpenCode keeps its sessions in a SQLite database that belongs to it: it is opened read-only,
// without SQLite's per-connection mutex, with extended result codes and a 5,000 ms busy timeout,
// and nothing else is set. Each call opens its own connection and closes it before returning,
// so a connection never leaves its thread. Every statement binds at most one text parameter.
//
// A session is listed as a candidate of harness "opencode" whose key is "{database}#{id}", and
// rendered as JSON-lines text: one compact {"data":{row},"type":kind} line per row of the
// session, its messages and its parts. Errors carry SQLite's own message text.
#pragma once

#include "core/result.h"
#include "orrivale-sync/sources/candidates.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace orrivale_sync::sources {

class SqliteConnection {
public:
    explicit SqliteConnection(sqlite3* db)
        : m_db(db)
    {
    }
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db;
};

orr::Result<std::unique_ptr<SqliteConnection>> open_sqlite(const std::filesystem::path& path);

// Sessions newest first; an empty list when the database file does not exist.
orr::Result<std::vector<TraceCandidate>> collect_opencode_candidates(const SourceLocations& locations);

// The session's rows as JSON-lines text with a final line feed ("\n" for a session without rows).
orr::Result<std::string> normalized_opencode_trace(SqliteConnection& connection, std::string_view session_id);

// Renders session `session_id` of the database at `database` (the raw path bytes, so a path
// that is not UTF-8 can still be read): a candidate's `path` and `session_id`.
orr::Result<std::string> read_opencode_session(const std::filesystem::path& database, std::string_view session_id);

} // namespace orrivale_sync::sources
