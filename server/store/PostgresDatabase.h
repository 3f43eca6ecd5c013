// The store's connection on PostgreSQL through libpq's C API: one PGconn, statements prepared on first
// use (again after a reconnect), text parameters and bytea sent as bytes, errors told apart by their
// SQLSTATE. Messages never carry the connection URL's password. Depends on libpq and Database.h.
#pragma once

#include <set>
#include <string>

#include "store/Database.h"

struct pg_conn;
struct pg_result;

namespace swishmo {
namespace server {

class PostgresDatabase : public Database {
public:
    /// Connects; throws StoreError when the server cannot be reached or refuses.
    PostgresDatabase(const std::string& url, int connectTimeoutSeconds, int statementTimeoutMs);
    ~PostgresDatabase() override;
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    SqlDialect Dialect() const override { return SqlDialect::Postgres; }
    void Execute(const std::string& sql, const char* operation) override;
    SqlRows Query(const SqlStatement& statement, const std::vector<SqlValue>& params, bool binaryResult) override;
    void Begin() override;
    void Commit() override;
    void Rollback() noexcept override;
    void LockForTransaction(const std::string& key) override;
    void LockSchema() override;
    void UnlockSchema() noexcept override;
    bool Connected() const override;
    void Reconnect() override;

    /// The statement's SQL with ?N parameters written $N, as PostgreSQL takes them.
    static std::string DollarParameters(const char* sql);

private:
    void Prepare(const SqlStatement& statement);
    /// Throws the error a failed result stands for; frees the result.
    [[noreturn]] void Fail(const char* operation, pg_result* result);
    std::string Scrubbed(std::string message) const;

    pg_conn* conn_ = nullptr;
    std::string password_;            // only to strip it from messages
    std::set<std::string> prepared_;  // names prepared on the current connection
};

}  // namespace server
}  // namespace swishmo
