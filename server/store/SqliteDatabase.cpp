#include "store/SqliteDatabase.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace swishmo {
namespace server {

namespace {

// Needs extended result codes, which the constructor turns on: the primary code of both is
// SQLITE_CONSTRAINT, shared with foreign key and NOT NULL failures.
bool IsUniqueViolation(int extended) {
    return extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY;
}

}  // namespace

SqliteDatabase::SqliteDatabase(const std::string& path, int busyTimeoutMs, int cacheKiB) : path_(path) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still hands back a handle, which holds the message and has to be
        // closed; it is null when SQLite could not allocate one.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("opening the SQLite database " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    try {
        // 16 KiB pages for a new file: shallower trees for large tables, and quicker bulk imports. No effect
        // on a file that exists.
        Execute("PRAGMA page_size=16384", "setting up the SQLite database");
        // Comes after page_size, which can no longer change once the file is in WAL mode.
        UseWalJournal(busyTimeoutMs);
        // A negative cache_size is in KiB.
        Execute("PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; PRAGMA cache_size=-" +
                    std::to_string(cacheKiB > 0 ? cacheKiB : 2000),
                "setting up the SQLite database");
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle is released here.
        for (auto& entry : prepared_) sqlite3_finalize(entry.second);
        prepared_.clear();
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

void SqliteDatabase::UseWalJournal(int busyTimeoutMs) {
    // Switching a new file to WAL needs it to itself: another connection opening it at the same moment
    // makes the switch fail at once with SQLITE_BUSY (the busy handler is not asked), so wait here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs);
    for (;;) {
        std::string mode;
        auto readMode = [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "";
            return 0;
        };
        const int rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", readMode, &mode, nullptr);
        // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and
        // 517 & 0xff is 5, SQLITE_BUSY. Past the deadline a busy result falls through to Fail.
        const bool busy = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
        if (busy && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (rc != SQLITE_OK) Fail("switching to the WAL journal", rc);
        // journal_mode answers with the mode in force: anything but wal means the file cannot use it.
        if (mode != "wal")
            throw StoreError("opening the SQLite database " + path_ + ": the WAL journal is not available");
        return;
    }
}

SqliteDatabase::~SqliteDatabase() {
    // Statements go first: sqlite3_close refuses, leaving the connection open, while one is not
    // finalized.
    for (auto& entry : prepared_) sqlite3_finalize(entry.second);
    sqlite3_close(db_);
}

// Reads the connection's latest error, so call it before anything else uses db_.
void SqliteDatabase::Fail(const char* operation, int code) {
    std::string message = std::string(operation) + " (SQLite " + path_ + "): " + sqlite3_errmsg(db_);
    if (IsUniqueViolation(code)) throw UniqueViolation(message);
    throw StoreError(message);
}

void SqliteDatabase::Execute(const std::string& sql, const char* operation) {
    char* error = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message =
            std::string(operation) + " (SQLite " + path_ + "): " + (error ? error : sqlite3_errstr(rc));
        // SQLite allocated this text; it is copied into message first and freed before either
        // throw.
        sqlite3_free(error);
        if (IsUniqueViolation(rc)) throw UniqueViolation(message);
        throw StoreError(message);
    }
}

// The name alone is the key: two statements sharing a name would both run the SQL prepared first.
sqlite3_stmt* SqliteDatabase::Prepared(const SqlStatement& statement) {
    auto found = prepared_.find(statement.name);
    if (found != prepared_.end()) return found->second;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, statement.sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) Fail(statement.name, rc);
    prepared_[statement.name] = stmt;
    return stmt;
}

void SqliteDatabase::Bind(sqlite3_stmt* stmt, const std::vector<SqlValue>& params, const char* operation) {
    for (size_t i = 0; i < params.size(); ++i) {
        const SqlValue& value = params[i];
        const int index = static_cast<int>(i) + 1;
        int rc = SQLITE_OK;
        switch (value.kind) {
            case SqlValue::Kind::Null: rc = sqlite3_bind_null(stmt, index); break;
            case SqlValue::Kind::Int: rc = sqlite3_bind_int64(stmt, index, value.number); break;
            case SqlValue::Kind::Text:
                // SQLITE_TRANSIENT makes SQLite take its own copy, so the parameters need not
                // outlive the call.
                rc = sqlite3_bind_text64(stmt, index, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
                break;
            case SqlValue::Kind::Blob:
                rc = sqlite3_bind_blob64(stmt, index, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT);
                break;
        }
        if (rc != SQLITE_OK) Fail(operation, rc);
    }
}

SqlRows SqliteDatabase::Query(const SqlStatement& statement, const std::vector<SqlValue>& params, bool) {
    sqlite3_stmt* stmt = Prepared(statement);
    // Runs on each way out, also when Fail throws. A statement left in mid-step would refuse new
    // bindings and could keep its read snapshot open.
    struct ResetOnExit {
        sqlite3_stmt* stmt;
        ~ResetOnExit() {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    } reset{stmt};
    Bind(stmt, params, statement.name);
    SqlRows rows;
    for (;;) {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) Fail(statement.name, rc);
        SqlRow row;
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                row.emplace_back();
                continue;
            }
            // column_blob gives the stored bytes for blobs and text, and the decimal text of numbers.
            const void* data = sqlite3_column_blob(stmt, c);
            // Asked after column_blob, so that for a number it is the length of the converted
            // text. A zero-length blob gives a null pointer, hence the test on size.
            const int size = sqlite3_column_bytes(stmt, c);
            row.emplace_back(size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size))
                                      : std::string());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Takes the write lock at once, waiting up to the busy timeout. With a plain BEGIN, a transaction
// that reads first can fail at its first write because another writer got in between.
void SqliteDatabase::Begin() { Execute("BEGIN IMMEDIATE", "starting a write transaction"); }

void SqliteDatabase::Commit() { Execute("COMMIT", "committing"); }

void SqliteDatabase::Rollback() noexcept {
    // SQLite ends the transaction itself after some errors, and a ROLLBACK would then fail;
    // autocommit is off only while one is open.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace server
}  // namespace swishmo
