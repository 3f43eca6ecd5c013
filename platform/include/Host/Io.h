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

/// The rows of a query, read one at a time. Owned by whoever received it.
class DbEnumerator : public Object {
public:
    ~DbEnumerator() override;
    /// Moves to the next row: E_SUCCESS while there is one, E_OUT_OF_RANGE after the last.
    result MoveNext();
    /// The integer in column (from 0) of the current row; fails before the first MoveNext,
    /// past the last column, or when the value is NULL or not an integer.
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
    result BindInt(int index, int value);

    explicit DbStatement(detail::StatementData* data);
    detail::StatementData* GetData() const { return data_; }

private:
    detail::StatementData* data_;
};

/// One open database file. Destroying the object closes it.
class Database : public Object {
public:
    Database();
    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// Opens the database at a virtual path; with create, makes the file when missing.
    /// Fails for a refused path, a missing file without create, or a file that is not a database.
    result Construct(const String& path, bool create);
    static bool Exists(const String& path);
    static result Delete(const String& path);

    /// Runs one or more statements that return no rows.
    result ExecuteSql(const String& sql, bool autoCommit);
    /// Runs a query: a new enumerator positioned before its first row, or null when no row
    /// matches or on error.
    DbEnumerator* QueryN(const String& sql);
    result BeginTransaction();
    result CommitTransaction();
    result RollbackTransaction();
    /// A new prepared statement, or null when the text cannot be prepared.
    DbStatement* CreateStatementN(const String& sql);
    /// Runs a prepared statement: a new enumerator when it yields rows, else null.
    DbEnumerator* ExecuteStatementN(const DbStatement& statement);

private:
    detail::DatabaseData* data_ = nullptr;
};

}  // namespace Io
}  // namespace Host
