/*
 * Files rounds in a SQL database and answers questions about them: single rounds, a day's table,
 * the all-time table and a player's rank. The public calls except the import run through Retrying,
 * which reconnects and tries once more. A write opens a Transaction, takes the player's lock,
 * changes the rounds table and then has RecomputeBest bring the best rows and rank counts in line
 * before the commit. Reads of tables and ranks use only those derived rows, so a change to rounds
 * that skips that step leaves them wrong. ImportRounds instead rebuilds the derived tables from
 * the rounds in one go.
 */
#include "store/SqlStore.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "store/Schema.h"

namespace swishmo {
namespace server {

// One player's best visible round in a table.
struct SqlStore::BestRow {
    std::string roundId;
    std::string name;
    int score = 0;
    long long at = 0;
};

namespace {

// Rank counts of a day's best rows, by level: 0 per block of scores (400 points, 16 steps of 25),
// 1 per score, 2 to 4 per score and time slot, the slots 16^6, 16^5 and 16^4 ms long (about 4.7 hours,
// 17 minutes and 66 seconds), each holding 16 of the next. A rank sums at most 15 rows per level,
// plus the rows of one 66-second slot at its score (a few, even at a million rounds a day).
const int kBlockLevel = 0;
const int kScoreLevel = 1;
const int kFirstTimeLevel = 2;
// One past the last level, as the loops over levels use it. A new level also needs a slot length,
// a line in kRebuildTables and a term in kRowsAhead.
const int kLevels = 5;
const int kBlockPoints = 400;
const long long kTimeSlotLength[] = {16777216, 1048576, 65536};  // levels 2 to 4

// Score 1234 falls in block 3, which spans 1200 to 1599. The division rounds toward zero, so this
// holds for scores from 0 up, which CheckRound sees to.
int BlockOf(int score) { return score / kBlockPoints; }
// For at = 20000000 the slots are 1 at level 2, 19 at level 3 and 305 at level 4. Slots are
// numbered from time zero rather than from the start of a day, so a slot's number divided by 16 is
// the number of the slot above it.
long long TimeSlotOf(int level, long long at) { return at / kTimeSlotLength[level - kFirstTimeLevel]; }

// The columns stand in the order RoundFromRow reads them, and kRoundById must list the same ones.
// The CASE gives 1 or 0 on both databases: hidden is an integer in SQLite but a boolean in
// PostgreSQL, whose text form is t or f and would not parse as a number. The recording is left out
// because it is read only on request.
const SqlStatement kRoundByHash{
    "round_by_hash",
    "SELECT id, ticket_id, board, day, player_hash, name, score, at, recording_hash, answer, "
    "CASE WHEN hidden THEN 1 ELSE 0 END FROM rounds WHERE recording_hash = ?1"};
const SqlStatement kRoundById{"round_by_id",
                              "SELECT id, ticket_id, board, day, player_hash, name, score, at, recording_hash, answer, "
                              "CASE WHEN hidden THEN 1 ELSE 0 END FROM rounds WHERE id = ?1"};
const SqlStatement kRecordingById{"recording_by_id", "SELECT recording FROM rounds WHERE id = ?1"};
const SqlStatement kTicketUsed{"ticket_used", "SELECT 1 FROM rounds WHERE ticket_id = ?1"};
// AddRoundParams binds by position, so its order, this column list and the one in
// ImportBatchStatement must change together.
const SqlStatement kInsertRound{
    "insert_round",
    "INSERT INTO rounds (id, ticket_id, board, day, player_hash, name, score, at, recording_hash, recording, "
    "answer, hidden) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"};
const SqlStatement kSetAnswer{"set_answer", "UPDATE rounds SET answer = ?2 WHERE id = ?1"};
const SqlStatement kSetHidden{"set_hidden", "UPDATE rounds SET hidden = ?2 WHERE id = ?1"};
// The order that decides a player's best: highest score, then the earlier time, then the smaller
// id. kBestOfAll and both ROW_NUMBER windows in kRebuildTables must use the same one, or a rebuild
// would pick other rounds than the updates do.
const SqlStatement kBestOfDay{
    "best_of_day",
    "SELECT id, name, score, at FROM rounds WHERE board = ?1 AND day = ?2 AND player_hash = ?3 "
    "AND NOT hidden ORDER BY score DESC, at, id LIMIT 1"};
const SqlStatement kBestOfAll{"best_of_all",
                              "SELECT id, name, score, at FROM rounds WHERE player_hash = ?1 AND NOT hidden "
                              "ORDER BY score DESC, at, id LIMIT 1"};
const SqlStatement kDailyBestRow{"daily_best_row",
                                 "SELECT round_id, name, score, at FROM daily_best "
                                 "WHERE board = ?1 AND day = ?2 AND player_hash = ?3"};
// Overwrites whatever row is there without comparing scores, because the new best can be lower
// than the old one once a round is hidden.
const SqlStatement kUpsertDailyBest{
    "upsert_daily_best",
    "INSERT INTO daily_best (board, day, player_hash, round_id, name, score, at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
    "ON CONFLICT (board, day, player_hash) DO UPDATE SET round_id = excluded.round_id, name = excluded.name, "
    "score = excluded.score, at = excluded.at"};
const SqlStatement kDeleteDailyBest{"delete_daily_best",
                                    "DELETE FROM daily_best WHERE board = ?1 AND day = ?2 AND player_hash = ?3"};
const SqlStatement kAllTimeBestRow{"alltime_best_row", "SELECT round_id FROM alltime_best WHERE player_hash = ?1"};
const SqlStatement kUpsertAllTimeBest{
    "upsert_alltime_best",
    "INSERT INTO alltime_best (player_hash, round_id, name, score, at) VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT (player_hash) DO UPDATE SET round_id = excluded.round_id, name = excluded.name, "
    "score = excluded.score, at = excluded.at"};
const SqlStatement kDeleteAllTimeBest{"delete_alltime_best", "DELETE FROM alltime_best WHERE player_hash = ?1"};
// Adds to the count at a key or starts it. A count that falls to zero stays as a row, which adds
// nothing to a sum; a rebuild clears such rows out.
const SqlStatement kAddCount{
    "add_count",
    "INSERT INTO rank_counts (board, day, level, score, slot, n) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
    "ON CONFLICT (board, day, level, score, slot) DO UPDATE SET n = rank_counts.n + excluded.n"};
// The rows ahead of a best row (score s, time a, id i): the higher blocks of scores, the higher scores
// of its block, then at its score the earlier slots of level 2, the earlier level-3 slots inside its
// level-2 slot, the same for level 4, and the earlier rows of its level-4 slot.
const SqlStatement kRowsAhead{
    "rows_ahead",
    "SELECT (SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE board = ?1 AND day = ?2 AND level = 0 AND score > ?4)"
    " + (SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE board = ?1 AND day = ?2 AND level = 1 AND score > ?3"
    " AND score < ?5)"
    " + (SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE board = ?1 AND day = ?2 AND level = 2 AND score = ?3"
    " AND slot < ?6)"
    " + (SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE board = ?1 AND day = ?2 AND level = 3 AND score = ?3"
    " AND slot >= ?7 AND slot < ?8)"
    " + (SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE board = ?1 AND day = ?2 AND level = 4 AND score = ?3"
    " AND slot >= ?9 AND slot < ?10)"
    " + (SELECT COUNT(*) FROM daily_best WHERE board = ?1 AND day = ?2 AND score = ?3 AND at >= ?11 AND at <= ?12"
    " AND (at < ?12 OR round_id < ?13))"};
const SqlStatement kDailyTop{"daily_top",
                             "SELECT name, score, round_id, at FROM daily_best WHERE board = ?1 AND day = ?2 "
                             "ORDER BY score DESC, at, round_id LIMIT ?3"};
// The rows just ahead of and just behind a row, nearest first: those with its score, then the others.
const SqlStatement kAheadSameScore{"ahead_same_score",
                                   "SELECT name, score, round_id, at FROM daily_best WHERE board = ?1 AND day = ?2 "
                                   "AND score = ?3 AND at <= ?4 AND (at < ?4 OR round_id < ?5) "
                                   "ORDER BY at DESC, round_id DESC LIMIT ?6"};
// Lowest of the higher scores first and, within a score, the latest row first: the reverse of the
// table's order, so that LIMIT keeps the rows nearest to the centre.
const SqlStatement kAheadHigherScore{"ahead_higher_score",
                                     "SELECT name, score, round_id, at FROM daily_best WHERE board = ?1 AND day = ?2 "
                                     "AND score > ?3 ORDER BY score, at DESC, round_id DESC LIMIT ?4"};
const SqlStatement kBehindSameScore{"behind_same_score",
                                    "SELECT name, score, round_id, at FROM daily_best WHERE board = ?1 AND day = ?2 "
                                    "AND score = ?3 AND at >= ?4 AND (at > ?4 OR round_id > ?5) "
                                    "ORDER BY at, round_id LIMIT ?6"};
const SqlStatement kBehindLowerScore{"behind_lower_score",
                                     "SELECT name, score, round_id, at FROM daily_best WHERE board = ?1 AND day = ?2 "
                                     "AND score < ?3 ORDER BY score DESC, at, round_id LIMIT ?4"};
const SqlStatement kAllTimeTop{"alltime_top",
                               "SELECT name, score, round_id, at FROM alltime_best ORDER BY score DESC, at, round_id "
                               "LIMIT ?1"};
// Reads a table of the schema rather than a constant, so it also tells whether the tables are
// there. The migration leaves at least one row in it.
const SqlStatement kPing{"ping", "SELECT version FROM schema_version LIMIT 1"};

// Every best row and count made again from the rounds, as the incremental updates keep them.
const char* const kRebuildTables = R"sql(
DELETE FROM rank_counts;
DELETE FROM daily_best;
DELETE FROM alltime_best;
INSERT INTO daily_best (board, day, player_hash, round_id, name, score, at)
SELECT board, day, player_hash, id, name, score, at FROM (
    SELECT board, day, player_hash, id, name, score, at,
           ROW_NUMBER() OVER (PARTITION BY board, day, player_hash ORDER BY score DESC, at, id) AS k
    FROM rounds WHERE NOT hidden) AS ranked
WHERE k = 1;
INSERT INTO alltime_best (player_hash, round_id, name, score, at)
SELECT player_hash, id, name, score, at FROM (
    SELECT player_hash, id, name, score, at,
           ROW_NUMBER() OVER (PARTITION BY player_hash ORDER BY score DESC, at, id) AS k
    FROM rounds WHERE NOT hidden) AS ranked
WHERE k = 1;
INSERT INTO rank_counts (board, day, level, score, slot, n)
SELECT board, day, 0, score / 400, 0, COUNT(*) FROM daily_best GROUP BY board, day, score / 400
UNION ALL SELECT board, day, 1, score, 0, COUNT(*) FROM daily_best GROUP BY board, day, score
UNION ALL SELECT board, day, 2, score, at / 16777216, COUNT(*) FROM daily_best GROUP BY board, day, score, at / 16777216
UNION ALL SELECT board, day, 3, score, at / 1048576, COUNT(*) FROM daily_best GROUP BY board, day, score, at / 1048576
UNION ALL SELECT board, day, 4, score, at / 65536, COUNT(*) FROM daily_best GROUP BY board, day, score, at / 65536;
)sql";

// A null column reads as 0, and as an empty string in Text below, so callers that must tell null
// from a value have to look at the column themselves.
long long Number(const std::optional<std::string>& column) { return column ? std::stoll(*column) : 0; }

std::string Text(const std::optional<std::string>& column) { return column ? *column : std::string(); }

// Leaves recording empty, as the round queries do not select it; FindRound fills it in when asked.
RoundRecord RoundFromRow(const SqlRow& row) {
    RoundRecord round;
    round.id = Text(row[0]);
    round.ticketId = Text(row[1]);
    round.board = Text(row[2]);
    round.day = Text(row[3]);
    round.playerHash = Text(row[4]);
    round.name = Text(row[5]);
    round.score = static_cast<int>(Number(row[6]));
    round.at = Number(row[7]);
    round.recordingHash = Text(row[8]);
    round.answer = Text(row[9]);
    round.hidden = Number(row[10]) != 0;
    return round;
}

TableRow TableRowFrom(const SqlRow& row, int rank) {
    TableRow out;
    out.rank = rank;
    out.name = Text(row[0]);
    out.score = static_cast<int>(Number(row[1]));
    out.id = Text(row[2]);
    out.at = Number(row[3]);
    return out;
}

// Refuses what the derived tables cannot hold. RecomputeDailyBest takes an empty id to mean that
// there is no row, and a negative score would be put in the wrong block: -1 / 400 is 0, the block
// of scores 0 to 399.
void CheckRound(const RoundRecord& round, const char* operation) {
    if (round.id.empty() || round.ticketId.empty() || round.recordingHash.empty() || round.playerHash.empty())
        throw StoreError(std::string(operation) + ": the round lacks its id, ticket, recording hash or player");
    if (round.at < 0) throw StoreError(std::string(operation) + ": the round's time is before 1970");
    if (round.score < 0) throw StoreError(std::string(operation) + ": the round's score is negative");
}

// A change to the day's rank counts: one count up or down at one key.
struct CountChange {
    int level;
    int score;
    long long slot;
    int delta;
    // Leaves delta out: two changes at one key add up to the same count in either order.
    bool operator<(const CountChange& other) const {
        return std::tie(level, score, slot) < std::tie(other.level, other.score, other.slot);
    }
};

// Lists the five counts one best row takes part in, to be called with -1 for a row that goes and
// +1 for one that comes. For score 1234 at time 20000000 the keys (level, score, slot) are (0, 3,
// 0), (1, 1234, 0), (2, 1234, 1), (3, 1234, 19) and (4, 1234, 305).
void AddCountChanges(std::vector<CountChange>& changes, int score, long long at, int delta) {
    changes.push_back({kBlockLevel, BlockOf(score), 0, delta});
    changes.push_back({kScoreLevel, score, 0, delta});
    for (int level = kFirstTimeLevel; level < kLevels; ++level)
        changes.push_back({level, score, TimeSlotOf(level, at), delta});
}

// Ends the transaction without its changes unless it was committed.
class Transaction {
public:
    explicit Transaction(Database& db) : db_(db) { db_.Begin(); }
    ~Transaction() {
        if (!done_) db_.Rollback();
    }
    // done_ is set only after the database has committed, so a commit that throws still gets its
    // rollback from the destructor.
    void Commit() {
        db_.Commit();
        done_ = true;
    }
    // Ends the transaction early, so that the caller can go on with queries outside it while this
    // object is still in scope.
    void Rollback() {
        db_.Rollback();
        done_ = true;
    }

private:
    Database& db_;
    bool done_ = false;
};

// Rounds filed by one statement during an import: fewer round trips to the server.
const int kImportBatch = 500;
const int kRoundColumnCount = 12;

// INSERT of kImportBatch rounds, the parameters numbered row after row.
const SqlStatement& ImportBatchStatement() {
    // Built once, on first use. The text is static as well, so that the pointer handed to the
    // statement stays valid as long as the statement does. Row 0 takes ?1 to ?12, row 1 starts at
    // ?13 and the last row ends at ?6000.
    static const std::string sql = [] {
        std::string text =
            "INSERT INTO rounds (id, ticket_id, board, day, player_hash, name, score, at, recording_hash, "
            "recording, answer, hidden) VALUES ";
        for (int row = 0; row < kImportBatch; ++row) {
            text += row ? ", (" : "(";
            for (int column = 1; column <= kRoundColumnCount; ++column) {
                text += "?" + std::to_string(row * kRoundColumnCount + column);
                text += column < kRoundColumnCount ? ", " : ")";
            }
        }
        return text;
    }();
    static const SqlStatement statement{"import_rounds", sql.c_str()};
    return statement;
}

// Appends one round's values without clearing the list, so that an import can string many rounds
// together. The answer comes separately because InsertOnce files a round before its answer is
// known.
void AddRoundParams(std::vector<SqlValue>& params, const RoundRecord& round, const std::string& answer) {
    params.push_back(SqlValue::Text(round.id));
    params.push_back(SqlValue::Text(round.ticketId));
    params.push_back(SqlValue::Text(round.board));
    params.push_back(SqlValue::Text(round.day));
    params.push_back(SqlValue::Text(round.playerHash));
    params.push_back(SqlValue::Text(round.name));
    params.push_back(SqlValue::Int(round.score));
    params.push_back(SqlValue::Int(round.at));
    params.push_back(SqlValue::Text(round.recordingHash));
    params.push_back(SqlValue::Blob(round.recording));
    params.push_back(SqlValue::Text(answer));
    params.push_back(SqlValue::Int(round.hidden ? 1 : 0));
}

}  // namespace

// The tables are brought up to date before any other call can run, so the statements above can
// count on them. A failure leaves the constructor as an exception and no store exists.
SqlStore::SqlStore(std::unique_ptr<Database> db) : db_(std::move(db)) { MigrateSchema(*db_); }

// Runs f, and once more if the first run ends in a RetryableError; a second such error leaves as a
// StoreError that names the operation. Other exceptions pass straight through. Since f may run
// twice, possibly after a commit whose reply was lost, it must do no harm when repeated.
template <typename F>
auto SqlStore::Retrying(const char* operation, F f) -> decltype(f()) {
    for (int attempt = 0;; ++attempt) {
        try {
            if (!db_->Connected()) Reconnect(operation);
            return f();
        } catch (const RetryableError& error) {
            // Also covers callers that open no Transaction, so that the second run does not start
            // inside a failed one.
            db_->Rollback();
            if (attempt > 0) throw StoreError(std::string(operation) + ": " + error.what());
        }
    }
}

// Puts the operation's name before the message, so that the error tells what the caller was doing
// when the connection could not be made.
void SqlStore::Reconnect(const char* operation) {
    try {
        db_->Reconnect();
    } catch (const StoreError& error) {
        throw StoreError(std::string(operation) + ": " + error.what());
    }
}

InsertOutcome SqlStore::InsertRound(const RoundRecord& round, const AnswerMaker& makeAnswer, RoundRecord* existing,
                                    Standing* standing) {
    CheckRound(round, "filing a round");
    // Safe to run again after a lost commit: the first step finds the round if that commit happened.
    int attempts = 0;
    // The counter goes up only when InsertOnce is called, so retried is false on the first call
    // and true on the second.
    return Retrying("filing a round",
                    [&] { return InsertOnce(round, makeAnswer, existing, standing, attempts++ > 0); });
}

// One attempt at filing. The lock on the player comes before the checks and lasts until the
// transaction ends: two rounds of one player filed side by side could otherwise each miss the
// other when the best row is worked out. The early returns for a round filed before leave the
// rollback to the Transaction, with nothing written by then.
InsertOutcome SqlStore::InsertOnce(const RoundRecord& round, const AnswerMaker& makeAnswer, RoundRecord* existing,
                                   Standing* standing, bool retried) {
    Transaction tx(*db_);
    db_->LockForTransaction(round.playerHash);
    if (retried && SelectRound(kRoundById, round.id)) {
        // The first attempt of this call committed before the connection was lost.
        tx.Rollback();
        // The answer stored by the first attempt stands and makeAnswer is not called again, but
        // the standing has to be read anew because that attempt could not hand it back.
        if (standing) *standing = StandingOf(round.board, round.day, round.playerHash);
        return InsertOutcome::Inserted;
    }
    if (std::optional<InsertOutcome> filed = FiledBefore(round, existing)) return *filed;
    try {
        // With a makeAnswer the column starts out empty: the answer is made from a standing that
        // exists only once the round has been counted.
        InsertRow(round, makeAnswer ? std::string() : round.answer);
    } catch (const UniqueViolation&) {
        // Another writer filed the same recording or ticket between the checks and the insert.
        tx.Rollback();
        if (std::optional<InsertOutcome> filed = FiledBefore(round, existing)) return *filed;
        throw StoreError("filing a round: its id is already taken by another round");
    }
    // A hidden round cannot be anyone's best, so the derived rows stay as they are.
    if (!round.hidden) RecomputeBest(round.board, round.day, round.playerHash);
    if (makeAnswer || standing) {
        // The standing is that of the player's best row of the day, not of this round: someone who
        // has 1300 and files 900 still gets the rank and score of the 1300.
        Standing now = StandingOf(round.board, round.day, round.playerHash);
        if (makeAnswer) db_->Query(kSetAnswer, {SqlValue::Text(round.id), SqlValue::Text(makeAnswer(now))});
        if (standing) *standing = now;
    }
    tx.Commit();
    return InsertOutcome::Inserted;
}

// Tells whether the round is there already; nullopt means that neither its recording nor its
// ticket is. The recording is checked first because a round sent twice matches on both, and the
// caller should then get SameRecording and the filed round. existing is set only in that case.
std::optional<InsertOutcome> SqlStore::FiledBefore(const RoundRecord& round, RoundRecord* existing) {
    auto sameRecording = [&]() -> bool {
        std::optional<RoundRecord> filed = SelectRound(kRoundByHash, round.recordingHash);
        if (filed && existing) *existing = std::move(*filed);
        return filed.has_value();
    };
    if (sameRecording()) return InsertOutcome::SameRecording;
    if (db_->Query(kTicketUsed, {SqlValue::Text(round.ticketId)}).empty()) return std::nullopt;
    // The ticket is taken: by this very recording if its writer committed after the first look.
    if (sameRecording()) return InsertOutcome::SameRecording;
    return InsertOutcome::TicketUsed;
}

void SqlStore::InsertRow(const RoundRecord& round, const std::string& answer) {
    std::vector<SqlValue> params;
    AddRoundParams(params, round, answer);
    db_->Query(kInsertRound, params);
}

// Files all rounds of the source or none, in a single transaction. Best rows and counts are not
// updated round by round but rebuilt once at the end, before the commit, so readers do not see
// rounds without their tables.
void SqlStore::ImportRounds(const RoundSource& next) {
    // Not tried again: the source cannot be read twice.
    try {
        if (!db_->Connected()) Reconnect("importing rounds");
        Transaction tx(*db_);
        // An import may take longer than any single call should; only this transaction waits.
        if (db_->Dialect() == SqlDialect::Postgres) db_->Execute("SET LOCAL statement_timeout = 0", "importing rounds");
        std::vector<SqlValue> batch;
        int batched = 0;
        RoundRecord round;
        // Sends what is in batch and empties it. One clash with a filed id, ticket or recording
        // ends the whole import.
        auto file = [&](const SqlStatement& statement) {
            try {
                db_->Query(statement, batch);
            } catch (const UniqueViolation& error) {
                throw StoreError(std::string("importing rounds: a round is filed already: ") + error.what());
            }
            batch.clear();
            batched = 0;
        };
        // The same record is passed to the source each time, so a field it does not set keeps the
        // value of the round before.
        while (next(round)) {
            CheckRound(round, "importing rounds");
            AddRoundParams(batch, round, round.answer);
            if (++batched == kImportBatch) file(ImportBatchStatement());
        }
        // The rest one by one.
        std::vector<SqlValue> rest;
        // The batch statement fits exactly 500 rounds, so a shorter remainder goes through the
        // single insert: 1203 rounds make two batches and 203 single inserts. The values move to
        // rest because file binds batch, which then takes one round of 12 values at a time.
        rest.swap(batch);
        for (size_t at = 0; at < rest.size(); at += kRoundColumnCount) {
            batch.assign(rest.begin() + static_cast<long>(at),
                         rest.begin() + static_cast<long>(at + kRoundColumnCount));
            file(kInsertRound);
        }
        db_->Execute(kRebuildTables, "rebuilding the tables");
        tx.Commit();
    } catch (const RetryableError& error) {
        db_->Rollback();
        throw StoreError(std::string("importing rounds: ") + error.what());
    }
    // Fresh statistics for the planner after a large change; only a hint, so a failure is no error.
    try {
        db_->Execute("ANALYZE", "updating the planner's statistics");
    } catch (const StoreError&) {
    }
}

// Works for a statement that selects the columns of RoundFromRow and takes one key. Both ids and
// recording hashes are unique, so there is at most one row.
std::optional<RoundRecord> SqlStore::SelectRound(const SqlStatement& statement, const std::string& key) {
    SqlRows rows = db_->Query(statement, {SqlValue::Text(key)});
    if (rows.empty()) return std::nullopt;
    return RoundFromRow(rows[0]);
}

std::optional<SqlStore::BestRow> SqlStore::DailyBestRow(const std::string& board, const std::string& day,
                                                        const std::string& player) {
    SqlRows rows = db_->Query(kDailyBestRow, {SqlValue::Text(board), SqlValue::Text(day), SqlValue::Text(player)});
    if (rows.empty()) return std::nullopt;
    return BestRow{Text(rows[0][0]), Text(rows[0][1]), static_cast<int>(Number(rows[0][2])), Number(rows[0][3])};
}

// Must run in the transaction that changed the player's rounds, after that change and under the
// player's lock.
void SqlStore::RecomputeBest(const std::string& board, const std::string& day, const std::string& player) {
    RecomputeDailyBest(board, day, player);
    RecomputeAllTimeBest(player);
}

// Compares the row now shown with the best visible round and, if they differ, replaces the row and
// moves its counts.
void SqlStore::RecomputeDailyBest(const std::string& board, const std::string& day, const std::string& player) {
    const std::vector<SqlValue> key{SqlValue::Text(board), SqlValue::Text(day), SqlValue::Text(player)};
    std::optional<BestRow> shown = DailyBestRow(board, day, player);
    SqlRows best = db_->Query(kBestOfDay, key);
    const std::string shownId = shown ? shown->roundId : std::string();
    const std::string bestId = best.empty() ? std::string() : Text(best[0][0]);
    // Comparing ids is enough, since a filed round's score, time and name are not updated here.
    // Two empty ids mean that there was no row and none is due.
    if (shownId == bestId) return;

    std::vector<CountChange> changes;
    // The old score and time come from the shown row, as those are what its counts were made from.
    // Going from 1234 to 1300 takes one off and adds one at block 3, which cancels out, and moves
    // the count from 1234 to 1300 at the other levels.
    if (shown) AddCountChanges(changes, shown->score, shown->at, -1);
    if (best.empty()) {
        db_->Query(kDeleteDailyBest, key);
    } else {
        const int score = static_cast<int>(Number(best[0][2]));
        const long long at = Number(best[0][3]);
        db_->Query(kUpsertDailyBest, {key[0], key[1], key[2], SqlValue::Text(bestId), SqlValue::Text(Text(best[0][1])),
                                      SqlValue::Int(score), SqlValue::Int(at)});
        AddCountChanges(changes, score, at, +1);
    }
    // Always in key order, so that two writers changing the same counts cannot deadlock.
    std::sort(changes.begin(), changes.end());
    for (const CountChange& change : changes)
        db_->Query(kAddCount, {key[0], key[1], SqlValue::Int(change.level), SqlValue::Int(change.score),
                               SqlValue::Int(change.slot), SqlValue::Int(change.delta)});
}

// Like the daily version but without counts: AllTimeTable numbers its rows by position, so no rank
// is ever summed over all days.
void SqlStore::RecomputeAllTimeBest(const std::string& player) {
    SqlRows shown = db_->Query(kAllTimeBestRow, {SqlValue::Text(player)});
    SqlRows best = db_->Query(kBestOfAll, {SqlValue::Text(player)});
    const std::string shownId = shown.empty() ? std::string() : Text(shown[0][0]);
    const std::string bestId = best.empty() ? std::string() : Text(best[0][0]);
    if (shownId == bestId) return;
    if (best.empty()) {
        db_->Query(kDeleteAllTimeBest, {SqlValue::Text(player)});
        return;
    }
    db_->Query(kUpsertAllTimeBest, {SqlValue::Text(player), SqlValue::Text(bestId), SqlValue::Text(Text(best[0][1])),
                                    SqlValue::Int(Number(best[0][2])), SqlValue::Int(Number(best[0][3]))});
}

// Fills the 13 parameters of kRowsAhead in order and adds one to the rows ahead, so the first row
// has rank 1. For score 1234 the first terms are the blocks above 3 and the scores 1235 to 1599,
// below (3 + 1) * 400 = 1600.
int SqlStore::RankOf(const std::string& board, const std::string& day, const BestRow& row) {
    const int block = BlockOf(row.score);
    std::vector<SqlValue> params{SqlValue::Text(board), SqlValue::Text(day), SqlValue::Int(row.score),
                                 SqlValue::Int(block), SqlValue::Int((block + 1) * kBlockPoints)};
    // The first time level: the slots before the row's; each next one: from the first slot inside the
    // row's slot of the level above up to the row's own.
    params.push_back(SqlValue::Int(TimeSlotOf(kFirstTimeLevel, row.at)));
    // For at = 20000000, level 3 sums slots 16 to 18, from 1 * 16 up to but not including 19, and
    // level 4 sums slot 304, from 19 * 16 up to 305. Together the ranges cover each earlier moment
    // once, without gap or overlap.
    for (int level = kFirstTimeLevel + 1; level < kLevels; ++level) {
        const long long perSlotAbove =
            kTimeSlotLength[level - 1 - kFirstTimeLevel] / kTimeSlotLength[level - kFirstTimeLevel];
        params.push_back(SqlValue::Int(TimeSlotOf(level - 1, row.at) * perSlotAbove));
        params.push_back(SqlValue::Int(TimeSlotOf(level, row.at)));
    }
    // What is left is the row's own level-4 slot, read from daily_best itself. It starts at 305 *
    // 65536 = 19988480 in the example, and rows of the same millisecond are told apart by id.
    params.push_back(SqlValue::Int(TimeSlotOf(kLevels - 1, row.at) * kTimeSlotLength[kLevels - 1 - kFirstTimeLevel]));
    params.push_back(SqlValue::Int(row.at));
    params.push_back(SqlValue::Text(row.roundId));
    SqlRows rows = db_->Query(kRowsAhead, params);
    return static_cast<int>(Number(rows.at(0).at(0))) + 1;
}

// A player without a visible round that day gets a default Standing. Inside InsertOnce this runs
// after RecomputeBest, so it already counts the new round.
Standing SqlStore::StandingOf(const std::string& board, const std::string& day, const std::string& player) {
    std::optional<BestRow> row = DailyBestRow(board, day, player);
    if (!row) return Standing{};
    return Standing{RankOf(board, day, *row), row->score};
}

std::optional<RoundRecord> SqlStore::FindByRecordingHash(const std::string& hash) {
    return Retrying("looking up a recording", [&] { return SelectRound(kRoundByHash, hash); });
}

bool SqlStore::TicketUsed(const std::string& ticketId) {
    return Retrying("looking up a ticket",
                    [&] { return !db_->Query(kTicketUsed, {SqlValue::Text(ticketId)}).empty(); });
}

// A hidden round looks the same as a missing one unless includeHidden is set.
std::optional<RoundRecord> SqlStore::FindRound(const std::string& id, bool withRecording, bool includeHidden) {
    return Retrying("reading a round", [&]() -> std::optional<RoundRecord> {
        std::optional<RoundRecord> round = SelectRound(kRoundById, id);
        if (!round || (round->hidden && !includeHidden)) return std::nullopt;
        if (withRecording) {
            // A second query, with a binary result because the recording is raw bytes. If the row
            // has gone since the first query, the round counts as not found.
            SqlRows rows = db_->Query(kRecordingById, {SqlValue::Text(id)}, true);
            if (rows.empty()) return std::nullopt;
            round->recording = Text(rows[0][0]);
        }
        return round;
    });
}

// With around set to a player who has a row that day, the table is centred on that player;
// otherwise, also for an unknown player, it is the top of the day. A limit of zero or less returns
// before the database is asked.
std::vector<TableRow> SqlStore::DailyTable(const std::string& board, const std::string& day, int limit,
                                           const std::string& around) {
    if (limit <= 0) return {};
    return Retrying("reading the day's table", [&] {
        if (!around.empty()) {
            if (std::optional<BestRow> centre = DailyBestRow(board, day, around))
                return RowsAround(board, day, limit, *centre);
        }
        std::vector<TableRow> table;
        SqlRows rows = db_->Query(kDailyTop, {SqlValue::Text(board), SqlValue::Text(day), SqlValue::Int(limit)});
        // The position is the rank: the order ends in the round's id, so no two rows tie.
        for (size_t i = 0; i < rows.size(); ++i) table.push_back(TableRowFrom(rows[i], static_cast<int>(i) + 1));
        return table;
    });
}

// Returns up to limit rows in table order with the centre among them. Each side is read up to
// limit - 1 rows deep, since the other side may turn out to be empty.
std::vector<TableRow> SqlStore::RowsAround(const std::string& board, const std::string& day, int limit,
                                           const BestRow& centre) {
    const int rank = RankOf(board, day, centre);
    const int most = limit - 1;  // rows beside the centre, on either side, at most
    const SqlValue b = SqlValue::Text(board), d = SqlValue::Text(day), s = SqlValue::Int(centre.score);
    const SqlValue a = SqlValue::Int(centre.at), id = SqlValue::Text(centre.roundId);

    // Nearest first on each side: the same score, then the other scores.
    SqlRows ahead = db_->Query(kAheadSameScore, {b, d, s, a, id, SqlValue::Int(most)});
    if (static_cast<int>(ahead.size()) < most) {
        SqlRows more = db_->Query(kAheadHigherScore, {b, d, s, SqlValue::Int(most - static_cast<int>(ahead.size()))});
        ahead.insert(ahead.end(), more.begin(), more.end());
    }
    SqlRows behind = db_->Query(kBehindSameScore, {b, d, s, a, id, SqlValue::Int(most)});
    if (static_cast<int>(behind.size()) < most) {
        SqlRows more = db_->Query(kBehindLowerScore, {b, d, s, SqlValue::Int(most - static_cast<int>(behind.size()))});
        behind.insert(behind.end(), more.begin(), more.end());
    }

    // Half the rows before the centre, the rest after; a short side leaves its share to the other.
    int before = std::min(static_cast<int>(ahead.size()), most / 2);
    const int after = std::min(static_cast<int>(behind.size()), most - before);
    before = std::min(static_cast<int>(ahead.size()), most - after);

    std::vector<TableRow> table;
    // ahead runs from the nearest row outward, so it is walked backwards: ahead[0] has rank - 1
    // and ends up right above the centre.
    for (int i = before - 1; i >= 0; --i) table.push_back(TableRowFrom(ahead[static_cast<size_t>(i)], rank - 1 - i));
    table.push_back(TableRow{rank, centre.name, centre.score, centre.roundId, centre.at});
    for (int i = 0; i < after; ++i) table.push_back(TableRowFrom(behind[static_cast<size_t>(i)], rank + 1 + i));
    return table;
}

std::vector<TableRow> SqlStore::AllTimeTable(int limit) {
    if (limit <= 0) return {};
    return Retrying("reading the all-time table", [&] {
        std::vector<TableRow> table;
        SqlRows rows = db_->Query(kAllTimeTop, {SqlValue::Int(limit)});
        for (size_t i = 0; i < rows.size(); ++i) table.push_back(TableRowFrom(rows[i], static_cast<int>(i) + 1));
        return table;
    });
}

Standing SqlStore::DailyStanding(const std::string& board, const std::string& day, const std::string& playerHash) {
    return Retrying("reading a standing", [&] { return StandingOf(board, day, playerHash); });
}

// Hiding a player's best brings up the next visible round or removes the row if there is none;
// showing it again reverses that. Repeating a call changes nothing more, so it can be retried.
// False means that no round has this id.
bool SqlStore::SetHidden(const std::string& id, bool hidden) {
    return Retrying(hidden ? "hiding a round" : "showing a round", [&] {
        Transaction tx(*db_);
        std::optional<RoundRecord> round = SelectRound(kRoundById, id);
        if (!round) return false;
        // The lock needs the player, who is known only from the round. Reading it before the lock
        // is fine because its player, board and day are not changed after filing.
        db_->LockForTransaction(round->playerHash);
        db_->Query(kSetHidden, {SqlValue::Text(id), SqlValue::Int(hidden ? 1 : 0)});
        RecomputeBest(round->board, round->day, round->playerHash);
        tx.Commit();
        return true;
    });
}

// Goes through Retrying, so a dropped connection is opened again and still counts as healthy. A
// StoreError becomes false instead of reaching the caller.
bool SqlStore::Ping() {
    try {
        return Retrying("checking the database", [&] { return !db_->Query(kPing, {}).empty(); });
    } catch (const StoreError&) {
        return false;
    }
}

}  // namespace server
}  // namespace swishmo
