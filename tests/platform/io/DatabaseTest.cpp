// Host::Io on SQLite: paths, opening and refusing files, statements, enumerators and transactions.

#include "Host/Io.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/io/DbTestSupport.h"

using namespace Host;
using namespace Host::Io;
using dbtest::RawDb;

namespace {

// Exercises Host::Io through its public calls on files in a fresh folder, then checks what really
// happened with a raw SQLite connection or by comparing file bytes. Rows go in through ExecuteSql
// or a bound statement and come back through an enumerator, which needs a MoveNext before the
// first read. Calls that return a code report failure directly; calls that return a pointer give
// null both for "no rows" and for an error, so GetLastResult must be read to tell them apart. The
// caller owns the returned statements and enumerators, and several tests depend on when these and
// the Database are destroyed.
class DatabaseTest : public dbtest::TempHomeTest {
protected:
    // An open database "/Home/t.db" with table t(a, b, c).
    std::unique_ptr<Database> OpenWithTable() {
        auto db = std::make_unique<Database>();
        // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void. A
        // failure here is recorded and the calling test still runs on.
        EXPECT_EQ(db->Construct(L"/Home/t.db", true), E_SUCCESS);
        EXPECT_EQ(db->ExecuteSql(L"CREATE TABLE t(a, b, c)", true), E_SUCCESS);
        return db;
    }
};

TEST_F(DatabaseTest, RefusesPathsOutsideTheApplicationFolders) {
    // A file beside the data folder that "/Home/../" would reach.
    std::string sibling = home_ + "-sibling";
    dbtest::WriteBytes(sibling, "keep");
    // The sibling's last path component, so for a folder /tmp/swishmo-db-test-ab12cd the path
    // becomes "/Home/../swishmo-db-test-ab12cd-sibling", which names a file that really exists.
    std::string siblingName = sibling.substr(sibling.rfind('/') + 1);
    String escaping(L"/Home/../");
    escaping.Append(String(siblingName.c_str()));

    for (const String& path : {String(L"/etc/x"), escaping, String(L"/Home/../x"), String(L"/Home/a/../../x"),
                               String(L"/Home/"), String(L"relative.db"), String(L"")}) {
        SCOPED_TRACE(path.ToUtf8());
        Database db;
        EXPECT_EQ(db.Construct(path, true), E_ILLEGAL_ACCESS);
        // False even for the sibling, which is on disk: a refused path is never looked up as it
        // stands.
        EXPECT_FALSE(Database::Exists(path));
        EXPECT_EQ(Database::Delete(path), E_ILLEGAL_ACCESS);
        // A refused Construct leaves the object unopened, so later calls on it report the state
        // and not the path.
        EXPECT_EQ(db.ExecuteSql(L"CREATE TABLE t(a)", true), E_INVALID_STATE);
    }
    // Neither opening with create nor Delete reached the file outside the folder.
    EXPECT_EQ(dbtest::ReadBytes(sibling), "keep");
    // TearDown removes only home_, and the sibling lies beside it.
    std::remove(sibling.c_str());
}

TEST_F(DatabaseTest, OpensAnExistingFileOnlyWithoutCreate) {
    Database missing;
    EXPECT_EQ(missing.Construct(L"/Home/t.db", false), E_FILE_NOT_FOUND);
    // The failed open must not leave an empty file behind, or the next open without create would
    // succeed.
    EXPECT_FALSE(dbtest::PathExists(HomeFile("t.db")));
    EXPECT_FALSE(Database::Exists(L"/Home/t.db"));

    {
        Database created;
        ASSERT_EQ(created.Construct(L"/Home/t.db", true), E_SUCCESS);
        // An open Database cannot be constructed again, even with the path it already has.
        EXPECT_EQ(created.Construct(L"/Home/t.db", true), E_INVALID_STATE);
        EXPECT_EQ(created.ExecuteSql(L"CREATE TABLE t(a); INSERT INTO t VALUES (41)", true), E_SUCCESS);
    }
    EXPECT_TRUE(Database::Exists(L"/Home/t.db"));

    // The file is an ordinary SQLite database.
    RawDb raw(HomeFile("t.db"), SQLITE_OPEN_READONLY);
    EXPECT_EQ(raw.Value("SELECT a FROM t"), "41");

    Database reopened;
    EXPECT_EQ(reopened.Construct(L"/Home/t.db", false), E_SUCCESS);
    std::unique_ptr<DbEnumerator> rows(reopened.QueryN(L"SELECT a FROM t"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->MoveNext(), E_SUCCESS);
    int a = 0;
    EXPECT_EQ(rows->GetIntAt(0, a), E_SUCCESS);
    EXPECT_EQ(a, 41);
}

TEST_F(DatabaseTest, DeleteRemovesTheFileAndItsJournal) {
    { Database db; ASSERT_EQ(db.Construct(L"/Home/t.db", true), E_SUCCESS); }
    // SQLite looks for a rollback journal by the database's name, so one left behind could be
    // applied to a later database called t.db. Delete therefore has to take both files.
    dbtest::WriteBytes(HomeFile("t.db-journal"), "stale");
    EXPECT_EQ(Database::Delete(L"/Home/t.db"), E_SUCCESS);
    EXPECT_FALSE(dbtest::PathExists(HomeFile("t.db")));
    EXPECT_FALSE(dbtest::PathExists(HomeFile("t.db-journal")));
    EXPECT_EQ(Database::Delete(L"/Home/t.db"), E_FILE_NOT_FOUND);
}

// Files that are not whole databases are refused when opened and never written.
struct BadFileCase {
    const char* name;
    // Receives the bytes of a sound database and returns the bytes to write as the bad file. A
    // plain function pointer is enough because the lambdas capture nothing.
    std::string (*make)(const std::string& validDb);
};

// Builds a small database, reads it back and removes it. The 5000-byte blob does not fit in one
// 4096-byte page and spills over, which gives the file a third page after the schema and the
// table.
std::string ValidDatabaseBytes(const std::string& path) {
    {
        RawDb raw(path);
        raw.Exec("CREATE TABLE t(a, b); INSERT INTO t VALUES (1, zeroblob(5000)); INSERT INTO t VALUES (2, 3)");
    }
    std::string bytes = dbtest::ReadBytes(path);
    std::remove(path.c_str());
    return bytes;
}

// The cases go from no SQLite header at all to a file short by one byte. With three 4096-byte
// pages (12288 bytes), "first page only" keeps 12288 / 3 + 100 = 4196 bytes: a sound header and
// schema whose remaining pages are cut off.
const BadFileCase kBadFiles[] = {
    {"noise", [](const std::string&) { return dbtest::NoiseBytes(5000, 7); }},
    {"text", [](const std::string&) { return std::string("best score: 100\n"); }},
    {"header only", [](const std::string& valid) { return valid.substr(0, 100); }},
    {"first page only", [](const std::string& valid) { return valid.substr(0, valid.size() / 3 + 100); }},
    {"last byte missing", [](const std::string& valid) { return valid.substr(0, valid.size() - 1); }},
};

TEST_F(DatabaseTest, RefusesFilesThatAreNotWholeDatabasesAndLeavesThemAlone) {
    std::string valid = ValidDatabaseBytes(HomeFile("valid.db"));
    // More than two 4096-byte pages, so the truncated cases really lose table data.
    ASSERT_GT(valid.size(), 8192u);
    for (const BadFileCase& c : kBadFiles) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.make(valid);
        dbtest::WriteBytes(HomeFile("bad.db"), bytes);
        // With create set, a bad file must still be refused and not replaced by a new database.
        for (bool create : {false, true}) {
            Database db;
            EXPECT_EQ(db.Construct(L"/Home/bad.db", create), E_INVALID_FORMAT);
            EXPECT_EQ(db.ExecuteSql(L"INSERT INTO t VALUES (3, 4)", true), E_INVALID_STATE);
            EXPECT_EQ(db.QueryN(L"SELECT a FROM t"), nullptr);
        }
        // Compared after both attempts, so a write by either one would show.
        EXPECT_EQ(dbtest::ReadBytes(HomeFile("bad.db")), bytes);
        EXPECT_FALSE(dbtest::PathExists(HomeFile("bad.db-journal")));
    }
}

TEST_F(DatabaseTest, RefusesAFolderInPlaceOfTheFile) {
    ASSERT_EQ(mkdir(HomeFile("t.db").c_str(), 0700), 0);
    Database db;
    // Only the failure matters here, not which code is returned.
    EXPECT_NE(db.Construct(L"/Home/t.db", true), E_SUCCESS);
    // Exists answers for a folder too, so true does not promise that the path can be opened.
    EXPECT_TRUE(Database::Exists(L"/Home/t.db"));
}

TEST_F(DatabaseTest, PlaceholdersCountFromZeroAndUnboundOnesAreNull) {
    auto db = OpenWithTable();
    std::unique_ptr<DbStatement> insert(db->CreateStatementN(L"INSERT INTO t VALUES (?, ?, ?)"));
    ASSERT_TRUE(insert);
    EXPECT_EQ(insert->BindInt(1, 7), E_SUCCESS);
    // Three placeholders have indexes 0 to 2, so 3 is one past the end. SQLite's own binding calls
    // count from 1.
    EXPECT_EQ(insert->BindInt(3, 1), E_OUT_OF_RANGE);
    EXPECT_EQ(insert->BindInt(-1, 1), E_OUT_OF_RANGE);
    // An INSERT yields no rows, so null is the normal result and success shows only in
    // GetLastResult.
    EXPECT_EQ(db->ExecuteStatementN(*insert), nullptr);
    EXPECT_EQ(GetLastResult(), E_SUCCESS);

    // A statement runs again with its bindings as they stand.
    EXPECT_EQ(insert->BindInt(0, 5), E_SUCCESS);
    // Only the first placeholder was bound anew. The 7 from the first run is still in place, which
    // makes the second row 5, 7, NULL.
    EXPECT_EQ(db->ExecuteStatementN(*insert), nullptr);
    EXPECT_EQ(GetLastResult(), E_SUCCESS);

    RawDb raw(HomeFile("t.db"));
    // quote() keeps a number, a text and a NULL apart: the text '7' would come back with its
    // quotes.
    EXPECT_EQ(raw.Rows("SELECT quote(a), quote(b), quote(c) FROM t ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{{"NULL", "7", "NULL"}, {"5", "7", "NULL"}}));
}

TEST_F(DatabaseTest, QueryGivesEveryRowFromTheFirstMoveNext) {
    auto db = OpenWithTable();
    ASSERT_EQ(db->ExecuteSql(L"INSERT INTO t VALUES (1, NULL, 'x'); INSERT INTO t VALUES (2, 20, 2.5);"
                             L"INSERT INTO t VALUES (3, 30, 3000000000)",
                             true),
              E_SUCCESS);
    std::unique_ptr<DbEnumerator> rows(db->QueryN(L"SELECT a, b, c FROM t ORDER BY a"));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->GetColumnCount(), 3);
    int value = -1;
    // QueryN returns null when there are no rows, so it knows that a first row exists, yet the
    // enumerator still stands before it.
    EXPECT_EQ(rows->GetIntAt(0, value), E_INVALID_STATE) << "no row before the first MoveNext";

    for (int expected = 1; expected <= 3; expected++) {
        ASSERT_EQ(rows->MoveNext(), E_SUCCESS);
        EXPECT_EQ(rows->GetIntAt(0, value), E_SUCCESS);
        EXPECT_EQ(value, expected);
    }
    EXPECT_EQ(rows->MoveNext(), E_OUT_OF_RANGE);
    // Asked twice because sqlite3_step, called again after the last row, starts the query over.
    // The enumerator has to remember that it reached the end.
    EXPECT_EQ(rows->MoveNext(), E_OUT_OF_RANGE);
    EXPECT_EQ(rows->GetIntAt(0, value), E_INVALID_STATE);
}

TEST_F(DatabaseTest, GetIntAtRefusesWhatIsNotAnIntAndKeepsTheValue) {
    auto db = OpenWithTable();
    ASSERT_EQ(db->ExecuteSql(L"INSERT INTO t VALUES (NULL, 'text', 2.5); INSERT INTO t VALUES (3000000000, 0, 0)",
                             true),
              E_SUCCESS);
    std::unique_ptr<DbEnumerator> rows(db->QueryN(L"SELECT a, b, c FROM t ORDER BY rowid"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->MoveNext(), E_SUCCESS);
    // A marker that no column holds; it must survive all the refused reads below. SQLite's own
    // integer conversion would give 0 for NULL, 0 for 'text' and 2 for 2.5.
    int value = 99;
    EXPECT_EQ(rows->GetIntAt(0, value), E_INVALID_FORMAT);  // NULL
    EXPECT_EQ(rows->GetIntAt(1, value), E_INVALID_FORMAT);  // text
    EXPECT_EQ(rows->GetIntAt(2, value), E_INVALID_FORMAT);  // real
    EXPECT_EQ(rows->GetIntAt(3, value), E_OUT_OF_RANGE);
    EXPECT_EQ(rows->GetIntAt(-1, value), E_OUT_OF_RANGE);
    ASSERT_EQ(rows->MoveNext(), E_SUCCESS);
    // 3000000000 is above the int maximum of 2147483647. The code is the same as for a bad column
    // index, so it alone does not tell the two apart.
    EXPECT_EQ(rows->GetIntAt(0, value), E_OUT_OF_RANGE);  // beyond int
    EXPECT_EQ(value, 99);
}

TEST_F(DatabaseTest, QueryIsNullForNoRowsAndForErrors) {
    auto db = OpenWithTable();
    // Set to a failure first, so the success checked below must come from QueryN itself.
    SetLastResult(E_FAILURE);
    EXPECT_EQ(db->QueryN(L"SELECT a FROM t"), nullptr);
    EXPECT_EQ(GetLastResult(), E_SUCCESS);
    EXPECT_EQ(db->QueryN(L"SELECT a FROM missing"), nullptr);
    EXPECT_TRUE(IsFailed(GetLastResult()));
    EXPECT_EQ(db->QueryN(L"not sql"), nullptr);
    EXPECT_TRUE(IsFailed(GetLastResult()));
    EXPECT_EQ(db->QueryN(L""), nullptr);
    EXPECT_TRUE(IsFailed(GetLastResult()));
}

TEST_F(DatabaseTest, StatementsThatCannotBePreparedAreNull) {
    auto db = OpenWithTable();
    EXPECT_EQ(db->CreateStatementN(L"INSERT INTO missing VALUES (?)"), nullptr);
    EXPECT_TRUE(IsFailed(GetLastResult()));
    // Preparing runs nothing, so a SELECT on an empty table gives a statement where QueryN would
    // give null.
    std::unique_ptr<DbStatement> ok(db->CreateStatementN(L"SELECT a FROM t"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(GetLastResult(), E_SUCCESS);
}

TEST_F(DatabaseTest, ExecutedStatementReportsRowsSuccessOrFailure) {
    auto db = OpenWithTable();
    // The unique index is what makes the repeated key fail further down.
    ASSERT_EQ(db->ExecuteSql(L"CREATE UNIQUE INDEX one_a ON t(a); INSERT INTO t VALUES (1, 10, 0);"
                             L"INSERT INTO t VALUES (2, 20, 0)",
                             true),
              E_SUCCESS);

    std::unique_ptr<DbStatement> select(db->CreateStatementN(L"SELECT b FROM t WHERE a >= ? ORDER BY a"));
    ASSERT_TRUE(select);
    select->BindInt(0, 1);
    std::unique_ptr<DbEnumerator> first(db->ExecuteStatementN(*select));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->MoveNext(), E_SUCCESS);
    int b = 0;
    EXPECT_EQ(first->GetIntAt(0, b), E_SUCCESS);
    EXPECT_EQ(b, 10);

    // Running the statement again starts over; the earlier enumerator is stale, not confused.
    select->BindInt(0, 2);
    // Both enumerators walk the same statement. The first has read 10 and would have 20 left; the
    // new run with a >= 2 has only 20.
    std::unique_ptr<DbEnumerator> second(db->ExecuteStatementN(*select));
    ASSERT_TRUE(second);
    ASSERT_EQ(second->MoveNext(), E_SUCCESS);
    EXPECT_EQ(second->GetIntAt(0, b), E_SUCCESS);
    EXPECT_EQ(b, 20);
    // If the stale enumerator stepped the shared statement, it would use up rows of the second
    // run. The next line checks that the second still ends where it should.
    EXPECT_EQ(first->MoveNext(), E_INVALID_STATE);
    EXPECT_EQ(second->MoveNext(), E_OUT_OF_RANGE);

    std::unique_ptr<DbStatement> duplicate(db->CreateStatementN(L"INSERT INTO t VALUES (?, 0, 0)"));
    ASSERT_TRUE(duplicate);
    duplicate->BindInt(0, 1);
    // Null both here and in the successful run below; only the last result differs.
    EXPECT_EQ(db->ExecuteStatementN(*duplicate), nullptr);
    EXPECT_TRUE(IsFailed(GetLastResult()));
    duplicate->BindInt(0, 3);
    // A failed run does not spoil the statement: with a free key it works again.
    EXPECT_EQ(db->ExecuteStatementN(*duplicate), nullptr);
    EXPECT_EQ(GetLastResult(), E_SUCCESS);

    Database other;
    ASSERT_EQ(other.Construct(L"/Home/other.db", true), E_SUCCESS);
    // A statement can only be run by the database that prepared it.
    EXPECT_EQ(other.ExecuteStatementN(*duplicate), nullptr);
    EXPECT_EQ(GetLastResult(), E_INVALID_ARG);
}

TEST_F(DatabaseTest, TransactionsCommitOrRollBack) {
    auto db = OpenWithTable();
    EXPECT_EQ(db->BeginTransaction(), E_SUCCESS);
    EXPECT_EQ(db->ExecuteSql(L"INSERT INTO t VALUES (1, 0, 0)", true), E_SUCCESS);
    EXPECT_EQ(db->RollbackTransaction(), E_SUCCESS);
    EXPECT_EQ(db->BeginTransaction(), E_SUCCESS);
    EXPECT_EQ(db->ExecuteSql(L"INSERT INTO t VALUES (2, 0, 0)", true), E_SUCCESS);
    EXPECT_EQ(db->CommitTransaction(), E_SUCCESS);
    EXPECT_NE(db->CommitTransaction(), E_SUCCESS) << "no transaction is open";

    // Closing with a transaction open rolls it back.
    EXPECT_EQ(db->BeginTransaction(), E_SUCCESS);
    EXPECT_EQ(db->ExecuteSql(L"INSERT INTO t VALUES (3, 0, 0)", true), E_SUCCESS);
    // Destroys the Database while the third insert is uncommitted, so only row 2 remains.
    db.reset();

    RawDb raw(HomeFile("t.db"));
    EXPECT_EQ(raw.Rows("SELECT a FROM t"), (std::vector<std::vector<std::string>>{{"2"}}));
}

TEST_F(DatabaseTest, ClosingReleasesTheFileEvenWhileAnEnumeratorIsHeld) {
    auto db = OpenWithTable();
    ASSERT_EQ(db->ExecuteSql(L"INSERT INTO t VALUES (1, 0, 0); INSERT INTO t VALUES (2, 0, 0)", true), E_SUCCESS);
    // Never run, but kept beyond the close so that a prepared statement outlives its database as
    // well as an enumerator.
    std::unique_ptr<DbStatement> statement(db->CreateStatementN(L"SELECT a FROM t ORDER BY a"));
    std::unique_ptr<DbEnumerator> rows(db->QueryN(L"SELECT a FROM t ORDER BY a"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(db->BeginTransaction(), E_SUCCESS);
    ASSERT_EQ(db->ExecuteSql(L"INSERT INTO t VALUES (3, 0, 0)", true), E_SUCCESS);
    db.reset();

    // The held enumerator still reads (no dangling connection) ...
    int a = 0;
    ASSERT_EQ(rows->MoveNext(), E_SUCCESS);
    EXPECT_EQ(rows->GetIntAt(0, a), E_SUCCESS);
    EXPECT_EQ(a, 1);
    // Statements and enumerators may be deleted after their Database.
    rows.reset();
    statement.reset();
    // ... and the open transaction was rolled back rather than left holding the write lock.
    Database again;
    ASSERT_EQ(again.Construct(L"/Home/t.db", false), E_SUCCESS);
    EXPECT_EQ(again.ExecuteSql(L"INSERT INTO t VALUES (4, 0, 0)", true), E_SUCCESS);
    RawDb raw(HomeFile("t.db"));
    // Row 3 was rolled back and row 4 written by the new connection. The ordered subquery feeds
    // group_concat the values in order.
    EXPECT_EQ(raw.Value("SELECT group_concat(a) FROM (SELECT a FROM t ORDER BY a)"), "1,2,4");
}

TEST_F(DatabaseTest, WaitsForAnotherWritersLockInsteadOfFailing) {
    { auto db = OpenWithTable(); }
    // Set once the other connection has its lock. Without waiting for it, the main thread could
    // finish before there is a lock to wait for.
    std::atomic<bool> locked{false};
    std::thread writer([&] {
        // Another connection (as a second copy of the program would have) holds the file exclusively.
        RawDb other(HomeFile("t.db"));
        other.Exec("BEGIN EXCLUSIVE; INSERT INTO t VALUES (1, 0, 0)");
        locked = true;
        // Holds the lock long enough for the calls below to run into it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.Exec("COMMIT");
    });
    while (!locked) std::this_thread::yield();
    Database db;
    EXPECT_EQ(db.Construct(L"/Home/t.db", false), E_SUCCESS);
    EXPECT_EQ(db.ExecuteSql(L"INSERT INTO t VALUES (2, 0, 0)", true), E_SUCCESS);
    writer.join();
    RawDb raw(HomeFile("t.db"));
    // Both rows are there: the waiting insert was neither lost nor refused.
    EXPECT_EQ(raw.Value("SELECT count(*) FROM t"), "2");
}

}  // namespace
