// ScoreDbManager: the best score (type 1) and the background index (type 2) in the Score table.
// Every operation opens the database, does its work and closes it; nothing is cached between calls.

#include "store/ScoreDbManager.h"

#include "Host/Io.h"

using Host::IsFailed;
using Host::Io::Database;
using Host::Io::DbEnumerator;
using Host::Io::DbStatement;

namespace {

const wchar_t kInsertScoreRowSql[] = L"INSERT INTO Score(keyId, type, value) VALUES (?, ?, ?)";

const int kTypeHighestScore = 1;
const int kTypeIndexOfBg = 2;

// Column numbers of the Score table.
const int kColumnKeyId = 0;
const int kColumnValue = 2;

// Placeholders of the INSERT text; keyId (0) stays unbound so that the database assigns it.
const int kPlaceholderType = 1;
const int kPlaceholderValue = 2;

// Creates the file when it is missing; false when that fails.
bool EnsureDataBaseFile() {
    if (Database::Exists(m_strDBName)) return true;
    return ScoreDbManager::CreateDataBase();
}

// Reads the value of the last row the query returns into value; false when the file cannot be made
// or opened or no row of the type exists (value untouched).
bool ReadValue(const wchar_t* selectSql, int& value) {
    if (!EnsureDataBaseFile()) return false;
    Database db;
    if (IsFailed(db.Construct(m_strDBName, false))) return false;
    DbEnumerator* rows = db.QueryN(selectSql);
    if (!rows) return false;
    while (!IsFailed(rows->MoveNext())) {
        int keyId = 0;
        if (IsFailed(rows->GetIntAt(kColumnKeyId, keyId))) break;
        if (IsFailed(rows->GetIntAt(kColumnValue, value))) break;
    }
    delete rows;
    return true;
}

// Changes the value of the type's existing row in place.
bool UpdateValue(int type, int value) {
    if (!EnsureDataBaseFile()) return false;
    Database db;
    if (IsFailed(db.Construct(m_strDBName, false))) return false;
    db.BeginTransaction();
    Host::String sql;
    sql.Append(L"UPDATE Score SET value = ");
    sql.Append(value);
    sql.Append(type == kTypeHighestScore ? L" WHERE type = 1" : L" WHERE type = 2");
    // A failed update is not committed: closing the database rolls it back.
    if (IsFailed(db.ExecuteSql(sql, true))) return false;
    return !IsFailed(db.CommitTransaction());
}

// Adds the type's first row.
bool InsertValue(const wchar_t* insertSql, int type, int value) {
    if (!EnsureDataBaseFile()) return false;
    Database db;
    if (IsFailed(db.Construct(m_strDBName, false))) return false;
    db.BeginTransaction();
    // A first run killed between making the file and giving it its table leaves an empty database;
    // without the table nothing could ever be stored again. The statement changes nothing otherwise.
    db.ExecuteSql(table_DownLoaderItem, true);
    DbStatement* statement = db.CreateStatementN(insertSql);
    if (!statement) {
        db.RollbackTransaction();
        return false;
    }
    statement->BindInt(kPlaceholderType, type);
    statement->BindInt(kPlaceholderValue, value);
    DbEnumerator* rows = db.ExecuteStatementN(*statement);
    bool inserted = !IsFailed(Host::GetLastResult());
    bool committed = !IsFailed(db.CommitTransaction());
    delete rows;
    delete statement;
    return inserted && committed;
}

}  // namespace

const wchar_t* m_strDBName = L"/Home/Swishmo.Db";
const wchar_t* table_DownLoaderItem =
    L"CREATE TABLE IF NOT EXISTS Score ( keyId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, type INTEGER, value INTEGER)";
const wchar_t* select_HighestScore_sql = L"select * from Score where type = 1";
const wchar_t* add_HighestScore_sql = kInsertScoreRowSql;
const wchar_t* select_IndexOfBg_sql = L"select * from Score where type = 2";
const wchar_t* add_IndexOfBg_sql = kInsertScoreRowSql;

ScoreDbManager::ScoreDbManager() {}

ScoreDbManager::~ScoreDbManager() {}

bool ScoreDbManager::CreateDataBase() {
    // Only a file made here may be deleted again: an existing file may hold the player's data.
    bool existedBefore = Database::Exists(m_strDBName);
    bool made = false;
    {
        Database db;
        if (!IsFailed(db.Construct(m_strDBName, true))) made = !IsFailed(db.ExecuteSql(table_DownLoaderItem, true));
    }
    if (!made && !existedBefore && Database::Exists(m_strDBName)) Database::Delete(m_strDBName);
    return made;
}

bool ScoreDbManager::GetHighestScore(int& score) { return ReadValue(select_HighestScore_sql, score); }

bool ScoreDbManager::UpdateHighestScore(int score) {
    int current = -1;
    if (GetHighestScore(current)) {
        if (!(score > current)) return true;
        return UpdateValue(kTypeHighestScore, score);
    }
    return InsertValue(add_HighestScore_sql, kTypeHighestScore, score);
}

bool ScoreDbManager::GetIndexOfBg(int& index) { return ReadValue(select_IndexOfBg_sql, index); }

bool ScoreDbManager::UpdateIndexOfBg(int index) {
    int current = -1;
    if (GetIndexOfBg(current)) {
        if (index == current) return true;
        return UpdateValue(kTypeIndexOfBg, index);
    }
    return InsertValue(add_IndexOfBg_sql, kTypeIndexOfBg, index);
}
