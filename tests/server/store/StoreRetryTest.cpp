// A connection that fails on cue under the store: a commit whose answer is lost after it happened
// or before, a read that loses its connection once or twice. The store must file a round exactly once
// and tell the caller the truth.
#include <gtest/gtest.h>

#include <functional>

#include "StoreTestSupport.h"
#include "store/SqlStore.h"
#include "store/SqliteDatabase.h"

namespace swishmo {
namespace server {
namespace {

// Passes every call to a SQLite connection; the next commit or query may first be made to fail as a
// lost connection would.
class FlakyDatabase : public Database {
public:
    enum class Fault { None, LoseAfterCommit, LoseBeforeCommit };

    explicit FlakyDatabase(const std::string& path) : inner_(path, 5000, 2000) {}

    Fault commitFault = Fault::None;
    int queriesToLose = 0;  // the next this many queries fail as lost connections
    int reconnects = 0;

    SqlDialect Dialect() const override { return inner_.Dialect(); }
    void Execute(const std::string& sql, const char* operation) override { inner_.Execute(sql, operation); }
    SqlRows Query(const SqlStatement& statement, const std::vector<SqlValue>& params, bool binary) override {
        if (queriesToLose > 0) {
            --queriesToLose;
            Lose();
        }
        return inner_.Query(statement, params, binary);
    }
    void Begin() override { inner_.Begin(); }
    void Commit() override {
        const Fault fault = commitFault;
        commitFault = Fault::None;
        if (fault == Fault::LoseBeforeCommit) {
            inner_.Rollback();
            Lose();
        }
        inner_.Commit();
        if (fault == Fault::LoseAfterCommit) Lose();
    }
    void Rollback() noexcept override { inner_.Rollback(); }
    void LockForTransaction(const std::string& key) override { inner_.LockForTransaction(key); }
    void LockSchema() override {}
    void UnlockSchema() noexcept override {}
    bool Connected() const override { return connected_; }
    void Reconnect() override {
        ++reconnects;
        connected_ = true;
    }

private:
    [[noreturn]] void Lose() {
        connected_ = false;
        throw RetryableError("server closed the connection", true);
    }

    SqliteDatabase inner_;
    bool connected_ = true;
};

class StoreRetryTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto db = std::make_unique<FlakyDatabase>(folder_.path + "/scores.db");
        db_ = db.get();
        store_ = std::make_unique<SqlStore>(std::move(db));
    }

    TempFolder folder_;
    FlakyDatabase* db_ = nullptr;
    std::unique_ptr<SqlStore> store_;
};

TEST_F(StoreRetryTest, LostCommitIsFoundOnceAgainAndFiledOnce) {
    store_->InsertRound(MakeRound("rival", "p0", 900, 1), nullptr);
    for (FlakyDatabase::Fault fault : {FlakyDatabase::Fault::LoseAfterCommit, FlakyDatabase::Fault::LoseBeforeCommit}) {
        const std::string ticket = fault == FlakyDatabase::Fault::LoseAfterCommit ? "after" : "before";
        SCOPED_TRACE(ticket);
        db_->commitFault = fault;
        Standing standing;
        int answersMade = 0;
        AnswerMaker answer = [&](const Standing& s) {
            ++answersMade;
            return "rank " + std::to_string(s.rank);
        };
        // Each better than the last, so that each stands second behind the rival.
        RoundRecord round = MakeRound(ticket, "p-" + ticket, ticket == "after" ? 500 : 600, 10);
        EXPECT_EQ(store_->InsertRound(round, answer, nullptr, &standing), InsertOutcome::Inserted);
        EXPECT_EQ(standing.rank, 2);
        // Made again only when the first transaction did not commit.
        EXPECT_EQ(answersMade, fault == FlakyDatabase::Fault::LoseAfterCommit ? 1 : 2);
        std::optional<RoundRecord> filed = store_->FindRound(round.id, false, false);
        ASSERT_TRUE(filed);
        EXPECT_EQ(filed->answer, "rank 2");
        // The same recording again is answered as filed, not as new.
        RoundRecord again = round;
        again.id = "r-" + ticket + "-again";
        EXPECT_EQ(store_->InsertRound(again, nullptr), InsertOutcome::SameRecording);
    }
    EXPECT_EQ(db_->reconnects, 2);
    std::vector<TableRow> table = store_->DailyTable("daily", "2027-01-02", 10, "");
    EXPECT_EQ(table.size(), 3u);  // the rival and one row per lost commit, none twice
}

TEST_F(StoreRetryTest, ReadIsTriedOnceMoreAfterALostConnection) {
    store_->InsertRound(MakeRound("a", "p1", 100, 1), nullptr);
    db_->queriesToLose = 1;
    EXPECT_EQ(store_->DailyTable("daily", "2027-01-02", 10, "").size(), 1u);
    EXPECT_EQ(db_->reconnects, 1);

    db_->queriesToLose = 2;
    try {
        store_->DailyStanding("daily", "2027-01-02", "p1");
        ADD_FAILURE() << "a connection lost twice gave an answer";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("reading a standing"), std::string::npos) << e.what();
    }
    EXPECT_EQ(store_->DailyStanding("daily", "2027-01-02", "p1").rank, 1);
}

}  // namespace
}  // namespace server
}  // namespace swishmo
