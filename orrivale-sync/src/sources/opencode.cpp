/*
 * Reads OpenCode's SQLite database, opened read-only, in two separate steps. Listing makes one
 * candidate per usable session row and leaves its content unset; rendering later turns one session
 * into JSON lines, first the session row, then its messages, then their parts. Both open their own
 * connection through open_sqlite, and no connection is kept between calls. Statement and
 * SqliteConnection release their SQLite handles on scope exit, so the early error returns need no
 * cleanup.
 */
#include "orrivale-sync/sources/opencode.h"

#include "core/json.h"
#include "core/unicode.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>

namespace orrivale_sync::sources {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Owns one prepared statement; copying is disabled because two owners would finalize it twice.
// After a failed prepare the pointer is null, which sqlite3_finalize accepts.
class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // For one prepare only: a second one would overwrite the pointer and leak the first statement.
    sqlite3_stmt** out() { return &m_stmt; }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Call it straight after the failure, since a later call on the same handle can replace the
// message. The handle is null when SQLite could not allocate the connection.
orr::Error sqlite_error(sqlite3* db)
{
    return orr::Error(db ? sqlite3_errmsg(db) : "out of memory");
}

// The value is fetched before its length because fetching may convert it, and sqlite3_column_bytes
// then gives the length of the converted form. The view points into SQLite's memory and ends with
// the next step or finalize, so callers copy it at once.
std::string_view column_bytes(sqlite3_stmt* stmt, int column, bool text)
{
    const void* data
        = text ? static_cast<const void*>(sqlite3_column_text(stmt, column)) : sqlite3_column_blob(stmt, column);
    int length = sqlite3_column_bytes(stmt, column);
    if (!data || length <= 0)
        return {};
    return std::string_view(static_cast<const char*>(data), static_cast<size_t>(length));
}

json column_value(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(stmt, column);
    case SQLITE_FLOAT: {
        double value = sqlite3_column_double(stmt, column);
        // JSON has no infinity, so a value such as 9e999 is written as null.
        return std::isfinite(value) ? json(value) : json(nullptr);
    }
    case SQLITE_TEXT:
        return orr::decode_lossy(column_bytes(stmt, column, true));
    case SQLITE_BLOB:
        return orr::decode_lossy(column_bytes(stmt, column, false));
    default:
        return nullptr;
    }
}

// A text column that reads as valid UTF-8, or none.
std::optional<std::string> text_column(sqlite3_stmt* stmt, int column)
{
    // The type is tested before the value is fetched, because sqlite3_column_text would turn a
    // number into text and let it pass as an id.
    if (sqlite3_column_type(stmt, column) != SQLITE_TEXT)
        return std::nullopt;
    std::string_view bytes = column_bytes(stmt, column, true);
    if (!orr::is_valid_utf8(bytes))
        return std::nullopt;
    return std::string(bytes);
}

bool names_regular_file(const fs::path& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

SqliteConnection::~SqliteConnection()
{
    // Accepts a null handle, and if a statement is still open it delays the real close until that
    // one is finalized.
    sqlite3_close_v2(m_db);
}

// SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the connection, so two threads must not
// use one connection at the same time.
orr::Result<std::unique_ptr<SqliteConnection>> open_sqlite(const std::filesystem::path& path)
{
    sqlite3* db = nullptr;
    // No SQLITE_OPEN_URI: a "#" or "?" in the path is part of the file name.
    int rc = sqlite3_open_v2(
        path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    // Wrapped before the result is checked, because a failed open usually still returns a handle
    // that has to be closed. The handle also stays open while the error message is read from it.
    auto connection = std::make_unique<SqliteConnection>(db);
    if (rc != SQLITE_OK)
        return sqlite_error(db);
    sqlite3_busy_timeout(db, 5000);
    return connection;
}

orr::Result<std::vector<TraceCandidate>> collect_opencode_candidates(const SourceLocations& locations)
{
    fs::path database = harness_roots(locations).at(std::string(kOpenCode));
    std::vector<TraceCandidate> candidates;
    // No database means no sessions, not an error.
    if (!names_regular_file(database))
        return candidates;
    auto connection = TRY(open_sqlite(database));
    sqlite3* db = connection->handle();
    // Declared after the connection, so it is finalized before the connection closes.
    Statement stmt;
    if (sqlite3_prepare_v2(
            db, "select id, directory, time_updated from session order by time_updated desc", -1, stmt.out(), nullptr)
        != SQLITE_OK)
        return sqlite_error(db);
    std::string database_text = path_text(database);
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        auto id = text_column(stmt.get(), 0);
        auto directory = text_column(stmt.get(), 1);
        if (!id || !directory)
            continue;
        // A time that is not stored as an integer counts as 0. The column is taken as
        // milliseconds: 1700000000500 becomes an mtime of 1700000000.5.
        int64_t updated
            = sqlite3_column_type(stmt.get(), 2) == SQLITE_INTEGER ? sqlite3_column_int64(stmt.get(), 2) : 0;
        TraceCandidate candidate;
        candidate.harness = std::string(kOpenCode);
        candidate.session_id = *id;
        candidate.source_key = database_text + "#" + *id;
        candidate.cwd = std::move(*directory);
        candidate.mtime = static_cast<double>(updated) / 1000.0;
        candidate.size = 0;
        candidate.path = database;
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

orr::Result<std::string> normalized_opencode_trace(SqliteConnection& connection, std::string_view session_id)
{
    // Sorting by id after time_created gives rows with equal times a fixed order, so unchanged
    // data renders to the same text.
    static constexpr std::pair<const char*, const char*> kKinds[] = {
        { "session", "select * from session where id = ?1 order by id" },
        { "message", "select * from message where session_id = ?1 order by time_created, id" },
        { "part", "select * from part where session_id = ?1 order by time_created, id" },
    };
    sqlite3* db = connection.handle();
    std::string text;
    for (const auto& [kind, sql] : kKinds) {
        Statement stmt;
        if (sqlite3_prepare_v2(db, sql, -1, stmt.out(), nullptr) != SQLITE_OK)
            return sqlite_error(db);
        // The queries select all columns, so the names come from the statement and a column added
        // to a table shows up in the text without a change here.
        int columns = sqlite3_column_count(stmt.get());
        std::vector<std::string> names;
        for (int c = 0; c < columns; ++c) {
            const char* name = sqlite3_column_name(stmt.get(), c);
            names.push_back(orr::decode_lossy(name ? name : ""));
        }
        // The length is passed because a string_view need not end in a zero byte. SQLITE_TRANSIENT
        // makes SQLite take its own copy.
        if (sqlite3_bind_text(stmt.get(), 1, session_id.data(), static_cast<int>(session_id.size()), SQLITE_TRANSIENT)
            != SQLITE_OK)
            return sqlite_error(db);
        while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
            // This json type sorts its keys, so the order of a table's columns does not affect the
            // text.
            json row = json::object();
            for (int c = 0; c < columns; ++c)
                row[names[c]] = column_value(stmt.get(), c); // a repeated name keeps the later column
            json line = { { "data", std::move(row) }, { "type", kind } };
            // Line feeds go between lines here and one more follows the last: two rows give
            // "a\nb\n", and a session id that matches nothing gives a single "\n".
            if (!text.empty())
                text.push_back('\n');
            text += orr::dump_json(line);
        }
    }
    text.push_back('\n');
    return text;
}

orr::Result<std::string> read_opencode_session(const fs::path& database, std::string_view session_id)
{
    auto connection = TRY(open_sqlite(database));
    return normalized_opencode_trace(*connection, session_id);
}

} // namespace orrivale_sync::sources
