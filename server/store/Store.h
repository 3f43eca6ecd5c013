// The score server's storage: verified rounds, the tables built from them, and the first answer given
// for each recording. One interface, two implementations: SQLite (one machine) and PostgreSQL (shared by
// several instances). A Store is one connection: use it from one thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace swishmo {
namespace server {

/// A verified round as filed.
struct RoundRecord {
    std::string id;              // public id of the entry (random, URL-safe)
    std::string ticketId;        // the ticket's id: one round per ticket
    std::string board;           // "daily"
    std::string day;             // the ticket's UTC day, YYYY-MM-DD
    std::string playerHash;      // hex SHA-256 of the player's key; the key itself is never stored
    std::string name;            // the name as shown (already checked and normalised)
    int score = 0;               // the score the playback reached
    long long at = 0;            // when it was accepted, Unix milliseconds
    std::string recordingHash;   // hex SHA-256 of the recording's bytes
    std::string recording;       // the recording, byte for byte (empty when not asked for)
    std::string answer;          // the JSON body of the first answer, sent again for the same recording
    bool hidden = false;         // taken out of the tables by an operator
};

/// One row of a table: the best visible round of one player.
struct TableRow {
    int rank = 0;  // 1-based; ties go to the earlier round
    std::string name;
    int score = 0;
    std::string id;
    long long at = 0;
};

/// A player's standing in a day's table (their best visible round of that day).
struct Standing {
    int rank = 0;  // 0 when the player has no visible round that day
    int best = 0;  // the score of that best round
};

enum class InsertOutcome {
    Inserted,       // filed; the tables include it
    TicketUsed,     // another recording already used this ticket: nothing written
    SameRecording,  // this recording was filed before: nothing written, `existing` holds it
};

/// Makes the answer filed with a round from the player's standing with that round counted.
using AnswerMaker = std::function<std::string(const Standing&)>;

/// Produces the rounds of an import one by one: fills the record and returns true, or returns false
/// at the end.
using RoundSource = std::function<bool(RoundRecord&)>;

class Store {
public:
    virtual ~Store() = default;

    /// Files a round and updates the tables in one transaction; on return the commit is durable.
    /// Throws StoreError when the database fails (nothing is then half-written). For SameRecording,
    /// existing (when not null) receives the filed round, recording left empty.
    InsertOutcome InsertRound(const RoundRecord& round, RoundRecord* existing) {
        return InsertRound(round, AnswerMaker(), existing, nullptr);
    }
    /// As above; when makeAnswer is set, the answer filed is made by it inside the transaction, after
    /// the tables include the round (round.answer is then ignored), so that the first answer and the
    /// one sent again for the same recording carry the same rank. standing (when not null) receives
    /// the player's standing that the answer was made from.
    virtual InsertOutcome InsertRound(const RoundRecord& round, const AnswerMaker& makeAnswer, RoundRecord* existing,
                                      Standing* standing) = 0;
    /// Files many new rounds in one transaction (seeding or restoring a board, while no one else files)
    /// and rebuilds the tables from all rounds at the end. Throws StoreError, writing nothing, when any
    /// round is refused (one filed already, a missing key).
    virtual void ImportRounds(const RoundSource& next) = 0;
    /// The round filed for this recording hash (recording left empty), if any.
    virtual std::optional<RoundRecord> FindByRecordingHash(const std::string& hash) = 0;
    /// True when a round was filed with this ticket id.
    virtual bool TicketUsed(const std::string& ticketId) = 0;
    /// One entry by id; the recording is filled only when asked for. Hidden entries are found only
    /// with includeHidden.
    virtual std::optional<RoundRecord> FindRound(const std::string& id, bool withRecording, bool includeHidden) = 0;
    /// The day's table: the best visible round per player, best first, ties to the earlier round.
    /// around (a player hash, may be empty): the rows returned are centred on that player's row (the
    /// extra row of an even limit after it, a short side's share going to the other); the top rows
    /// when the player has no row that day.
    virtual std::vector<TableRow> DailyTable(const std::string& board, const std::string& day, int limit,
                                             const std::string& around) = 0;
    /// The best visible round per player over all days.
    virtual std::vector<TableRow> AllTimeTable(int limit) = 0;
    virtual Standing DailyStanding(const std::string& board, const std::string& day, const std::string& playerHash) = 0;
    /// Marks an entry hidden or visible again, the tables following. False when there is no such entry.
    virtual bool SetHidden(const std::string& id, bool hidden) = 0;
    /// True when the database answers.
    virtual bool Ping() = 0;
};

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct StoreOptions {
    int busyTimeoutMs = 5000;        // SQLite: how long a write waits for another writer's lock
    int cacheKiB = 65536;            // SQLite: the connection's page cache
    int connectTimeoutSeconds = 10;  // PostgreSQL: how long a connection attempt may take
    int statementTimeoutMs = 10000;  // PostgreSQL: a statement running longer is cancelled
};

/// Opens (and creates or migrates the schema of) the store that url names: "postgresql://..." or
/// "postgres://..." for PostgreSQL, "sqlite:PATH" or a plain path for SQLite (WAL, synchronous FULL).
/// Null with a message in error when it cannot be opened; no message carries the URL's password.
std::unique_ptr<Store> OpenStore(const std::string& url, const StoreOptions& options, std::string& error);
inline std::unique_ptr<Store> OpenStore(const std::string& url, std::string& error) {
    return OpenStore(url, StoreOptions(), error);
}

}  // namespace server
}  // namespace swishmo
