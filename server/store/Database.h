// One connection to an SQL database, as the store's logic uses it: prepared statements with numbered
// parameters (written ?1, ?2, ...), rows of text or bytes, write transactions, and the failures the
// store must tell apart. Implemented on SQLite and on PostgreSQL (libpq); depends on Store.h's
// StoreError only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/Store.h"

namespace swishmo {
namespace server {

/// A statement's parameter: NULL, an integer, text or bytes.
struct SqlValue {
    enum class Kind { Null, Int, Text, Blob };
    Kind kind = Kind::Null;
    long long number = 0;
    std::string bytes;

    static SqlValue Int(long long n) { return SqlValue{Kind::Int, n, {}}; }
    static SqlValue Text(std::string s) { return SqlValue{Kind::Text, 0, std::move(s)}; }
    static SqlValue Blob(std::string s) { return SqlValue{Kind::Blob, 0, std::move(s)}; }
};

/// A result row: each column's bytes (integers in decimal), or nothing for NULL.
using SqlRow = std::vector<std::optional<std::string>>;
using SqlRows = std::vector<SqlRow>;

/// A statement the store runs again and again; prepared once per connection under its name.
struct SqlStatement {
    const char* name;
    const char* sql;  // parameters as ?1, ?2, ...; the PostgreSQL connection turns them into $1, $2, ...
};

/// A unique key already holds the value (ticket, recording or id taken).
struct UniqueViolation : StoreError {
    using StoreError::StoreError;
};

/// The call may succeed when tried again: the connection was lost (reconnect first) or the database
/// gave up on the transaction to break a deadlock.
struct RetryableError : StoreError {
    RetryableError(const std::string& what, bool lost) : StoreError(what), connectionLost(lost) {}
    bool connectionLost;
};

enum class SqlDialect { Sqlite, Postgres };

class Database {
public:
    virtual ~Database() = default;

    virtual SqlDialect Dialect() const = 0;
    /// Runs SQL without parameters (schema changes; may hold several statements).
    virtual void Execute(const std::string& sql, const char* operation) = 0;
    /// Runs a prepared statement and returns all its rows. binaryResult: columns come back as raw
    /// bytes (used for a lone bytea column; SQLite always gives bytes).
    virtual SqlRows Query(const SqlStatement& statement, const std::vector<SqlValue>& params,
                          bool binaryResult = false) = 0;
    /// Opens a write transaction (SQLite: BEGIN IMMEDIATE, so the writer lock is taken at once).
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    /// Ends an open transaction without its changes; never throws, does nothing when none is open.
    virtual void Rollback() noexcept = 0;
    /// Serialises the writers touching one player's tables until the transaction ends. SQLite's write
    /// lock already does; PostgreSQL takes an advisory transaction lock.
    virtual void LockForTransaction(const std::string& key) = 0;
    /// Serialises schema migrations between processes opening the same database at once.
    virtual void LockSchema() = 0;
    virtual void UnlockSchema() noexcept = 0;
    /// False when the connection is known to be lost.
    virtual bool Connected() const = 0;
    /// Connects again after a loss; throws StoreError when the database cannot be reached.
    virtual void Reconnect() = 0;
};

}  // namespace server
}  // namespace swishmo
