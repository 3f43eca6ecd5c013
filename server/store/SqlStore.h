// The Store on an SQL connection: the same statements and transactions on SQLite and PostgreSQL.
// Filing a round updates the player's best rows and the day's rank counts in the insert's own
// transaction; hiding or showing a round recomputes that player's best rows. A lost connection is
// reconnected on the next call, and a call is tried once more when that is safe. Depends on
// Database.h and Schema.h.
#pragma once

#include <memory>

#include "store/Database.h"
#include "store/Store.h"

namespace swishmo {
namespace server {

class SqlStore : public Store {
public:
    /// Takes the connection and brings its schema up to date; throws StoreError.
    explicit SqlStore(std::unique_ptr<Database> db);

    using Store::InsertRound;
    InsertOutcome InsertRound(const RoundRecord& round, const AnswerMaker& makeAnswer, RoundRecord* existing,
                              Standing* standing) override;
    void ImportRounds(const RoundSource& next) override;
    std::optional<RoundRecord> FindByRecordingHash(const std::string& hash) override;
    bool TicketUsed(const std::string& ticketId) override;
    std::optional<RoundRecord> FindRound(const std::string& id, bool withRecording, bool includeHidden) override;
    std::vector<TableRow> DailyTable(const std::string& board, const std::string& day, int limit,
                                     const std::string& around) override;
    std::vector<TableRow> AllTimeTable(int limit) override;
    Standing DailyStanding(const std::string& board, const std::string& day, const std::string& playerHash) override;
    bool SetHidden(const std::string& id, bool hidden) override;
    bool Ping() override;

private:
    struct BestRow;

    /// Runs f, and once more after reconnecting when the connection was lost (or after a deadlock was
    /// broken); f must be safe to run twice.
    template <typename F>
    auto Retrying(const char* operation, F f) -> decltype(f());
    void Reconnect(const char* operation);

    InsertOutcome InsertOnce(const RoundRecord& round, const AnswerMaker& makeAnswer, RoundRecord* existing,
                             Standing* standing, bool retried);
    /// What is filed already under the round's recording or its ticket, if anything.
    std::optional<InsertOutcome> FiledBefore(const RoundRecord& round, RoundRecord* existing);
    void InsertRow(const RoundRecord& round, const std::string& answer);
    std::optional<RoundRecord> SelectRound(const SqlStatement& statement, const std::string& key);
    std::optional<BestRow> DailyBestRow(const std::string& board, const std::string& day, const std::string& player);
    void RecomputeBest(const std::string& board, const std::string& day, const std::string& player);
    void RecomputeDailyBest(const std::string& board, const std::string& day, const std::string& player);
    void RecomputeAllTimeBest(const std::string& player);
    int RankOf(const std::string& board, const std::string& day, const BestRow& row);
    Standing StandingOf(const std::string& board, const std::string& day, const std::string& player);
    std::vector<TableRow> RowsAround(const std::string& board, const std::string& day, int limit,
                                     const BestRow& centre);

    std::unique_ptr<Database> db_;
};

}  // namespace server
}  // namespace swishmo
