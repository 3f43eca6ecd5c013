// Host::Io: the application's SQL database (Database, DbStatement, DbEnumerator) on SQLite.
// Paths are virtual ("/Home/..."); see Host/Base.h for result codes. Depends on Host/Base.h.
#pragma once

#include "Host/Base.h"

namespace Host {
namespace Io {

namespace detail {
struct DatabaseData;
struct StatementData;
struct EnumeratorData;
}  // namespace detail

/// The rows of a query, read one at a time. Owned by whoever received it; it may outlive the
/// Database it came from (the connection stays open until the last such object is deleted).
class DbEnumerator : public Object {
public:
    ~DbEnumerator() override;
    /// Moves to the next row: E_SUCCESS while there is one, E_OUT_OF_RANGE after the last, another
    /// failure when the database reports an error or the statement was run again meanwhile.
    result MoveNext();
    /// The integer in column (from 0) of the current row; fails before the first MoveNext,
    /// past the last column, or when the value is NULL, not an integer or outside int.
    /// value is left unchanged on failure.
    result GetIntAt(int column, int& value) const;
    int GetColumnCount() const;

    explicit DbEnumerator(detail::EnumeratorData* data);

private:
    detail::EnumeratorData* data_;
};

/// A prepared statement with ? placeholders, bound by index from 0. Unbound placeholders are NULL.
class DbStatement : public Object {
public:
    ~DbStatement() override;
    /// Binds placeholder index (from 0); E_OUT_OF_RANGE when there is no such placeholder.
    result BindInt(int index, int value);

    explicit DbStatement(detail::StatementData* data);
    detail::StatementData* GetData() const { return data_; }

private:
    detail::StatementData* data_;
};

/// One open database file. Destroying the object rolls back an open transaction and closes it.
/// A second process using the same file waits up to 5 seconds for its locks instead of failing.
class Database : public Object {
public:
    Database();
    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// Opens the database at a virtual path; with create, makes the file when missing.
    /// Fails for a refused path (E_ILLEGAL_ACCESS), a missing file without create (E_FILE_NOT_FOUND),
    /// or a file that is not a whole database (E_INVALID_FORMAT); such a file is never written.
    result Construct(const String& path, bool create);
    /// True when something exists at the virtual path (false for a refused path).
    static bool Exists(const String& path);
    /// Removes the database file at the virtual path and any journal SQLite left beside it.
    static result Delete(const String& path);

    /// Runs one or more statements that return no rows. Each statement commits by itself unless a
    /// transaction is open (autoCommit is accepted for the platform's signature; SQLite decides).
    result ExecuteSql(const String& sql, bool autoCommit);
    /// Runs a query: a new enumerator whose first MoveNext gives the first row, or null when no row
    /// matches (GetLastResult() E_SUCCESS) or on error (GetLastResult() says why).
    DbEnumerator* QueryN(const String& sql);
    /// Opens a transaction that holds the write lock from the start.
    result BeginTransaction();
    result CommitTransaction();
    result RollbackTransaction();
    /// A new prepared statement (the first statement of sql), or null when the text cannot be
    /// prepared; GetLastResult() says why.
    DbStatement* CreateStatementN(const String& sql);
    /// Runs a prepared statement from its start with its current bindings: a new enumerator when it
    /// yields rows, else null with GetLastResult() E_SUCCESS when it ran or the failure when not.
    DbEnumerator* ExecuteStatementN(const DbStatement& statement);

private:
    detail::DatabaseData* data_ = nullptr;
};

}  // namespace Io
}  // namespace Host
