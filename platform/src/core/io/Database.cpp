// Host::Io on SQLite: Database, DbStatement and DbEnumerator over one sqlite3 connection per
// Database. The connection is shared with the statements made from it, so it closes only after
// the last of them is gone, and the last one closed is kept for a reopen of the unchanged file;
// files are the normal SQLite format (rollback journal), and a commit is on disk when it returns.

#include "Host/Io.h"

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "io/StoreChanges.h"
#include "io/VirtualPath.h"

namespace Host {
namespace Io {
namespace detail {

// How long a call waits for another process's lock on the file before it gives up.
constexpr int kBusyTimeoutMs = 5000;

// A commit in the rollback-journal mode ends by deleting the journal. With synchronous=FULL nothing
// syncs the folder after that deletion, so a power cut before the file system writes its metadata
// can bring the journal back, and the next open rolls a commit that had returned back. EXTRA syncs
// the folder after the deletion: one fsync more per commit, and nothing else changes. The journal
// mode stays DELETE so that the save stays one plain file: the header keeps its rollback-journal
// format and nothing stays beside it, as older versions and the sqlite3 tool expect (TRUNCATE and
// PERSIST would leave a journal file there for good, WAL changes the header and adds -wal and -shm
// files). A file another program put in WAL mode stays in it; EXTRA then syncs the log per commit.
constexpr const char* kDurableCommits = "PRAGMA synchronous=EXTRA";

// One open SQLite connection.
struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
};

// One prepared statement. generation changes whenever the statement is reset, so an enumerator of
// an earlier run knows it may no longer step it.
struct StatementHandle {
    std::shared_ptr<Connection> connection;
    sqlite3_stmt* stmt = nullptr;
    unsigned generation = 0;
    ~StatementHandle() { sqlite3_finalize(stmt); }
};

struct DatabaseData {
    std::shared_ptr<Connection> connection;
    std::string realPath;
};

struct StatementData {
    std::shared_ptr<StatementHandle> handle;
};

struct EnumeratorData {
    std::shared_ptr<StatementHandle> handle;
    unsigned generation = 0;
    bool rowPending = true;  // the first row was stepped to already; MoveNext hands it out
    bool onRow = false;
    bool finished = false;
};

}  // namespace detail

namespace {

using detail::Connection;
using detail::StatementHandle;

result ResultFromSqlite(int code) {
    switch (code & 0xff) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return E_SUCCESS;
        case SQLITE_NOMEM:
            return E_OUT_OF_MEMORY;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return E_INVALID_FORMAT;
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_FULL:
            return E_IO;
        case SQLITE_RANGE:
            return E_OUT_OF_RANGE;
        case SQLITE_MISUSE:
            return E_INVALID_STATE;
        default:
            return E_DATABASE;
    }
}

// The result for a code that reports a failure (never E_SUCCESS).
result FailureFromSqlite(int code) {
    result r = ResultFromSqlite(code);
    return r == E_SUCCESS ? E_DATABASE : r;
}

// Resets a statement so that it can run again; enumerators of the previous run go stale.
void ResetStatement(StatementHandle& handle) {
    sqlite3_reset(handle.stmt);
    handle.generation++;
}

// Prepares the first statement of sql; null (with the reason in r) when it cannot be prepared.
std::shared_ptr<StatementHandle> Prepare(const std::shared_ptr<Connection>& connection, const String& sql,
                                         result& r) {
    std::string text = sql.ToUtf8();
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(connection->db, text.c_str(), static_cast<int>(text.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        r = FailureFromSqlite(rc);
        return nullptr;
    }
    if (!stmt) {  // only blanks or comments
        r = E_INVALID_ARG;
        return nullptr;
    }
    auto handle = std::make_shared<StatementHandle>();
    handle->connection = connection;
    handle->stmt = stmt;
    r = E_SUCCESS;
    return handle;
}

// Steps a freshly started statement once: an enumerator holding its first row, or null with the
// outcome (E_SUCCESS for "ran, no rows") in the last result.
DbEnumerator* StepToFirstRow(const std::shared_ptr<StatementHandle>& handle) {
    int rc = sqlite3_step(handle->stmt);
    if (rc == SQLITE_ROW) {
        auto* data = new detail::EnumeratorData;
        data->handle = handle;
        data->generation = handle->generation;
        SetLastResult(E_SUCCESS);
        return new DbEnumerator(data);
    }
    ResetStatement(*handle);
    SetLastResult(rc == SQLITE_DONE ? E_SUCCESS : FailureFromSqlite(rc));
    return nullptr;
}

result RunSql(sqlite3* db, const char* sql) {
    return ResultFromSqlite(sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

unsigned ReadBigEndian(const unsigned char* bytes, int count) {
    unsigned value = 0;
    for (int i = 0; i < count; i++) value = (value << 8) | bytes[i];
    return value;
}

bool PathExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A quick look at the file's own 100-byte header, without SQLite: true when it is plainly a whole
// database in the rollback-journal format (the SQLite magic, a valid page size, a current page count
// that fits the file). False means "not sure": the file may be damaged, half-written by another
// process, in WAL mode or from an old writer, and SQLite has to look.
bool HeaderSaysWhole(const std::string& realPath, long long fileSize) {
    if (fileSize == 0) return true;  // an empty file is an empty database
    unsigned char header[100];
    int fd = open(realPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n = pread(fd, header, sizeof header, 0);
    close(fd);
    if (n != static_cast<ssize_t>(sizeof header)) return false;
    if (std::memcmp(header, "SQLite format 3", 16) != 0) return false;
    unsigned pageSize = ReadBigEndian(header + 16, 2);
    if (pageSize == 1) pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return false;
    if (header[18] != 1 || header[19] != 1) return false;  // not the rollback-journal format
    unsigned changeCounter = ReadBigEndian(header + 24, 4);
    unsigned pageCount = ReadBigEndian(header + 28, 4);
    if (pageCount == 0 || changeCounter != ReadBigEndian(header + 92, 4)) return false;
    return fileSize >= static_cast<long long>(pageCount) * pageSize;
}

// SQLite's own look, under its locks (after playing back a journal a crashed writer left): reads the
// schema and the size the database claims, and compares that with the file's real size. This refuses
// a file that is not a database, one whose schema is damaged, and a truncated one: SQLite would read
// the missing pages as zeros and later write over the damaged file.
result CheckDatabaseFile(sqlite3* db, const std::string& realPath) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()",
                                -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return FailureFromSqlite(rc);
    }
    rc = sqlite3_step(stmt);
    long long claimedBytes = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW) return FailureFromSqlite(rc);
    // In WAL mode the newest pages live in the log, so the main file may be shorter.
    if (PathExists(realPath + "-wal")) return E_SUCCESS;
    struct stat st;
    if (stat(realPath.c_str(), &st) != 0) return E_IO;
    return static_cast<long long>(st.st_size) < claimedBytes ? E_INVALID_FORMAT : E_SUCCESS;
}

// Says once per file on stderr that a damaged file is being left alone, so that a player whose
// scores stop being kept can find out why (and keep or move the file).
void ReportRefusedFile(const std::string& realPath) {
    static std::vector<std::string> reported;
    for (const std::string& p : reported)
        if (p == realPath) return;
    reported.push_back(realPath);
    std::fprintf(stderr, "%s is damaged or not a database: it is left as it is, and nothing is stored in it.\n",
                 realPath.c_str());
}

// The connection of the last Database closed, kept open for the next Construct of the same file:
// the game opens, queries and closes the score file every frame of its results screen, and
// reopening costs several system calls and a fresh read of the schema. It is reused only while the
// file is the very one it was parked on (same inode, size and change time, seen by this process, so
// never across a fork); any change sends the next open through the full checks again.
struct ParkedConnection {
    std::shared_ptr<Connection> connection;
    std::string realPath;
    pid_t owner = 0;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec changed = {};
};

ParkedConnection& Parked() {
    static ParkedConnection parked;
    return parked;
}

bool SameFile(const ParkedConnection& parked, const struct stat& st) {
    return parked.device == st.st_dev && parked.inode == st.st_ino && parked.size == st.st_size &&
           parked.changed.tv_sec == st.st_mtim.tv_sec && parked.changed.tv_nsec == st.st_mtim.tv_nsec;
}

void ForgetParked(const std::string& realPath) {
    ParkedConnection& parked = Parked();
    if (parked.connection && parked.realPath == realPath) parked = ParkedConnection();
}

// Parks a connection that nothing else holds and that is outside any transaction.
void Park(std::shared_ptr<Connection> connection, const std::string& realPath) {
    struct stat st;
    if (connection.use_count() != 1 || !sqlite3_get_autocommit(connection->db) ||
        stat(realPath.c_str(), &st) != 0) {
        return;
    }
    ParkedConnection& parked = Parked();
    parked = ParkedConnection();
    parked.connection = std::move(connection);
    parked.realPath = realPath;
    parked.owner = getpid();
    parked.device = st.st_dev;
    parked.inode = st.st_ino;
    parked.size = st.st_size;
    parked.changed = st.st_mtim;
}

// The parked connection when it is still for this file as it stands; null otherwise.
std::shared_ptr<Connection> TakeParked(const std::string& realPath, const struct stat& st) {
    ParkedConnection& parked = Parked();
    if (!parked.connection || parked.realPath != realPath) return nullptr;
    std::shared_ptr<Connection> connection;
    if (parked.owner == getpid() && SameFile(parked, st)) connection = std::move(parked.connection);
    parked = ParkedConnection();
    return connection;
}

}  // namespace

// ---- DbEnumerator ---------------------------------------------------------------------------------

DbEnumerator::DbEnumerator(detail::EnumeratorData* data) : data_(data) {}

DbEnumerator::~DbEnumerator() { delete data_; }

result DbEnumerator::MoveNext() {
    if (!data_ || !data_->handle) return E_INVALID_STATE;
    detail::EnumeratorData& e = *data_;
    if (e.generation != e.handle->generation) {
        e.onRow = false;
        return E_INVALID_STATE;
    }
    if (e.finished) return E_OUT_OF_RANGE;
    if (e.rowPending) {
        e.rowPending = false;
        e.onRow = true;
        return E_SUCCESS;
    }
    int rc = sqlite3_step(e.handle->stmt);
    if (rc == SQLITE_ROW) {
        e.onRow = true;
        return E_SUCCESS;
    }
    e.onRow = false;
    e.finished = true;
    return rc == SQLITE_DONE ? E_OUT_OF_RANGE : FailureFromSqlite(rc);
}

result DbEnumerator::GetIntAt(int column, int& value) const {
    if (!data_ || !data_->handle || !data_->onRow || data_->generation != data_->handle->generation)
        return E_INVALID_STATE;
    sqlite3_stmt* stmt = data_->handle->stmt;
    if (column < 0 || column >= sqlite3_column_count(stmt)) return E_OUT_OF_RANGE;
    if (sqlite3_column_type(stmt, column) != SQLITE_INTEGER) return E_INVALID_FORMAT;
    sqlite3_int64 v = sqlite3_column_int64(stmt, column);
    if (v < INT_MIN || v > INT_MAX) return E_OUT_OF_RANGE;
    value = static_cast<int>(v);
    return E_SUCCESS;
}

int DbEnumerator::GetColumnCount() const {
    if (!data_ || !data_->handle) return 0;
    return sqlite3_column_count(data_->handle->stmt);
}

// ---- DbStatement ----------------------------------------------------------------------------------

DbStatement::DbStatement(detail::StatementData* data) : data_(data) {}

DbStatement::~DbStatement() { delete data_; }

result DbStatement::BindInt(int index, int value) {
    if (!data_ || !data_->handle) return E_INVALID_STATE;
    StatementHandle& handle = *data_->handle;
    if (index < 0 || index >= sqlite3_bind_parameter_count(handle.stmt)) return E_OUT_OF_RANGE;
    // A statement part-way through a run cannot be bound; binding starts it over.
    if (sqlite3_stmt_busy(handle.stmt)) ResetStatement(handle);
    return ResultFromSqlite(sqlite3_bind_int(handle.stmt, index + 1, value));
}

// ---- Database -------------------------------------------------------------------------------------

Database::Database() = default;

Database::~Database() {
    if (data_ && data_->connection && !sqlite3_get_autocommit(data_->connection->db)) {
        // Statements still held elsewhere keep the connection open; its locks must not stay with them.
        RunSql(data_->connection->db, "ROLLBACK");
    }
    if (data_ && data_->connection) Park(std::move(data_->connection), data_->realPath);
    delete data_;
}

result Database::Construct(const String& path, bool create) {
    if (data_) return E_INVALID_STATE;
    std::string realPath;
    result r = detail::MapVirtualPath(path, realPath);
    if (IsFailed(r)) return r;
    detail::NoteStoreOpened();

    struct stat st;
    bool exists = stat(realPath.c_str(), &st) == 0;
    if (!exists && !create) return E_FILE_NOT_FOUND;
    if (exists && !S_ISREG(st.st_mode)) {
        ReportRefusedFile(realPath);
        return E_INVALID_FORMAT;
    }

    if (exists) {
        if (std::shared_ptr<Connection> reused = TakeParked(realPath, st)) {
            data_ = new detail::DatabaseData;
            data_->connection = std::move(reused);
            data_->realPath = realPath;
            return E_SUCCESS;
        }
    } else {
        ForgetParked(realPath);
    }

    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    auto connection = std::make_shared<Connection>();
    int rc = sqlite3_open_v2(realPath.c_str(), &connection->db, flags, nullptr);
    if (rc != SQLITE_OK) return FailureFromSqlite(rc);
    sqlite3_busy_timeout(connection->db, detail::kBusyTimeoutMs);
    rc = sqlite3_exec(connection->db, detail::kDurableCommits, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return FailureFromSqlite(rc);
    // The hook runs just before a commit completes; backends read the mark after the call returns.
    sqlite3_commit_hook(connection->db, [](void*) { detail::NoteStoreChanged(); return 0; }, nullptr);

    // Most opens are of a plainly whole file; only the others pay for SQLite's slower look.
    if (!HeaderSaysWhole(realPath, exists ? static_cast<long long>(st.st_size) : 0)) {
        r = CheckDatabaseFile(connection->db, realPath);
        if (IsFailed(r)) {
            if (r == E_INVALID_FORMAT) ReportRefusedFile(realPath);
            return r;
        }
    }

    data_ = new detail::DatabaseData;
    data_->connection = std::move(connection);
    data_->realPath = realPath;
    return E_SUCCESS;
}

bool Database::Exists(const String& path) {
    std::string realPath;
    if (IsFailed(detail::MapVirtualPath(path, realPath))) return false;
    struct stat st;
    return lstat(realPath.c_str(), &st) == 0;
}

result Database::Delete(const String& path) {
    std::string realPath;
    result r = detail::MapVirtualPath(path, realPath);
    if (IsFailed(r)) return r;
    ForgetParked(realPath);
    if (unlink(realPath.c_str()) != 0) return errno == ENOENT ? E_FILE_NOT_FOUND : E_IO;
    // A journal left beside a deleted file would be played back into the next file of that name.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) unlink((realPath + suffix).c_str());
    detail::NoteStoreChanged();
    return E_SUCCESS;
}

result Database::ExecuteSql(const String& sql, bool /*autoCommit*/) {
    if (!data_) return E_INVALID_STATE;
    return RunSql(data_->connection->db, sql.ToUtf8().c_str());
}

DbEnumerator* Database::QueryN(const String& sql) {
    if (!data_) {
        SetLastResult(E_INVALID_STATE);
        return nullptr;
    }
    result r = E_SUCCESS;
    std::shared_ptr<StatementHandle> handle = Prepare(data_->connection, sql, r);
    if (!handle) {
        SetLastResult(r);
        return nullptr;
    }
    return StepToFirstRow(handle);
}

result Database::BeginTransaction() {
    if (!data_) return E_INVALID_STATE;
    return RunSql(data_->connection->db, "BEGIN IMMEDIATE");
}

result Database::CommitTransaction() {
    if (!data_) return E_INVALID_STATE;
    return RunSql(data_->connection->db, "COMMIT");
}

result Database::RollbackTransaction() {
    if (!data_) return E_INVALID_STATE;
    return RunSql(data_->connection->db, "ROLLBACK");
}

DbStatement* Database::CreateStatementN(const String& sql) {
    if (!data_) {
        SetLastResult(E_INVALID_STATE);
        return nullptr;
    }
    result r = E_SUCCESS;
    std::shared_ptr<StatementHandle> handle = Prepare(data_->connection, sql, r);
    SetLastResult(r);
    if (!handle) return nullptr;
    auto* data = new detail::StatementData;
    data->handle = std::move(handle);
    return new DbStatement(data);
}

DbEnumerator* Database::ExecuteStatementN(const DbStatement& statement) {
    detail::StatementData* data = statement.GetData();
    if (!data_ || !data || !data->handle) {
        SetLastResult(data_ ? E_INVALID_ARG : E_INVALID_STATE);
        return nullptr;
    }
    if (data->handle->connection != data_->connection) {  // made by another Database
        SetLastResult(E_INVALID_ARG);
        return nullptr;
    }
    ResetStatement(*data->handle);
    return StepToFirstRow(data->handle);
}

}  // namespace Io
}  // namespace Host
