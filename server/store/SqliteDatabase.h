// The store's connection on SQLite: one file, WAL journal, synchronous FULL, foreign keys enforced,
// a busy timeout for writers waiting on each other, and prepared statements kept for the connection's
// life. Depends on sqlite3 and Database.h.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "store/Database.h"

struct sqlite3;
struct sqlite3_stmt;

namespace swishmo {
namespace server {

class SqliteDatabase : public Database {
public:
    /// Opens (creating it when missing) the database file; throws StoreError when it cannot.
    SqliteDatabase(const std::string& path, int busyTimeoutMs, int cacheKiB);
    ~SqliteDatabase() override;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    SqlDialect Dialect() const override { return SqlDialect::Sqlite; }
    void Execute(const std::string& sql, const char* operation) override;
    SqlRows Query(const SqlStatement& statement, const std::vector<SqlValue>& params, bool binaryResult) override;
    void Begin() override;
    void Commit() override;
    void Rollback() noexcept override;
    void LockForTransaction(const std::string&) override {}
    // A migration runs inside BEGIN IMMEDIATE, which already keeps other writers out.
    void LockSchema() override {}
    void UnlockSchema() noexcept override {}
    bool Connected() const override { return true; }
    void Reconnect() override {}

private:
    void UseWalJournal(int busyTimeoutMs);
    sqlite3_stmt* Prepared(const SqlStatement& statement);
    void Bind(sqlite3_stmt* stmt, const std::vector<SqlValue>& params, const char* operation);
    [[noreturn]] void Fail(const char* operation, int code);

    sqlite3* db_ = nullptr;
    std::string path_;
    std::map<std::string, sqlite3_stmt*> prepared_;
};

}  // namespace server
}  // namespace swishmo
