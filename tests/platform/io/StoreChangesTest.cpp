// The data folder's change mark, which tells a backend to write "/Home/" back (the browser build keeps
// it in IndexedDB): set by committed changes and deleted files, never by reading.

#include "Host/Io.h"

#include <memory>

#include "io/StoreChanges.h"
#include "platform/io/DbTestSupport.h"

using namespace Host;
using namespace Host::Io;

namespace {

// Checks when the change mark is set by taking it after each step. TakeStoreChanged reads the mark
// and clears it in one call, so every check covers only what happened since the previous one, and
// the order of steps and checks matters.
class StoreChangesTest : public dbtest::TempHomeTest {
protected:
    void SetUp() override {
        dbtest::TempHomeTest::SetUp();
        // The mark does not belong to any Database object, so one left by an earlier test would
        // otherwise show up in the first check.
        detail::TakeStoreChanged();
    }
};

TEST_F(StoreChangesTest, CommitsAndDeletesMarkTheFolderReadsDoNot) {
    {
        Database db;
        ASSERT_EQ(db.Construct(L"/Home/s.db", true), E_SUCCESS);
        EXPECT_FALSE(detail::TakeStoreChanged()) << "opening writes nothing yet";
        ASSERT_EQ(db.ExecuteSql(L"CREATE TABLE s(v INTEGER)", true), E_SUCCESS);
        EXPECT_TRUE(detail::TakeStoreChanged());
        EXPECT_FALSE(detail::TakeStoreChanged()) << "taking the mark clears it";

        std::unique_ptr<DbStatement> insert(db.CreateStatementN(L"INSERT INTO s(v) VALUES (?)"));
        ASSERT_NE(insert, nullptr);
        ASSERT_EQ(insert->BindInt(0, 7), E_SUCCESS);
        // Null for an INSERT; held only so that an unexpected enumerator would be freed.
        std::unique_ptr<DbEnumerator> none(db.ExecuteStatementN(*insert));
        EXPECT_TRUE(detail::TakeStoreChanged()) << "an autocommitted statement";

        std::unique_ptr<DbEnumerator> rows(db.QueryN(L"SELECT v FROM s"));
        ASSERT_NE(rows, nullptr);
        EXPECT_FALSE(detail::TakeStoreChanged()) << "a query";

        ASSERT_EQ(db.BeginTransaction(), E_SUCCESS);
        ASSERT_EQ(db.ExecuteSql(L"INSERT INTO s(v) VALUES (8)", true), E_SUCCESS);
        // Also clears nothing that the rollback check could miss: the mark is still unset when the
        // transaction ends.
        EXPECT_FALSE(detail::TakeStoreChanged()) << "not before the commit";
        ASSERT_EQ(db.RollbackTransaction(), E_SUCCESS);
        EXPECT_FALSE(detail::TakeStoreChanged()) << "a rolled-back change";
        ASSERT_EQ(db.BeginTransaction(), E_SUCCESS);
        ASSERT_EQ(db.ExecuteSql(L"INSERT INTO s(v) VALUES (9)", true), E_SUCCESS);
        ASSERT_EQ(db.CommitTransaction(), E_SUCCESS);
        // Set by the commit, since the insert inside the transaction does not count by itself.
        EXPECT_TRUE(detail::TakeStoreChanged());
    }
    // A reopened file (the parked connection comes back) still reports its commits.
    {
        Database db;
        ASSERT_EQ(db.Construct(L"/Home/s.db", false), E_SUCCESS);
        ASSERT_EQ(db.ExecuteSql(L"DELETE FROM s", true), E_SUCCESS);
        // The mark was taken before the file was closed, so this one comes from the DELETE on the
        // reopened file.
        EXPECT_TRUE(detail::TakeStoreChanged());
    }
    ASSERT_EQ(Database::Delete(L"/Home/s.db"), E_SUCCESS);
    // No Database is open here, so Delete has to set the mark itself.
    EXPECT_TRUE(detail::TakeStoreChanged());
}

}  // namespace
