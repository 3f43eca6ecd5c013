/*
 * Brings a database up to the newest schema and keeps the SQL for it in two dialects. A migration
 * carries a version and one script per database; MigrateSchema compares the versions with the
 * highest one the database has recorded, runs the scripts that are missing and records each. The
 * schema lock is taken first and held past the commit, so a second process that waited for it
 * reads the version the first one wrote. The missing scripts share one transaction, so opening
 * either reaches the newest version or leaves the tables as they were.
 */
#include "store/Schema.h"

#include <string>
#include <vector>

namespace swishmo {
namespace server {

namespace {

// One step of the schema. The table is walked from first to last and its last entry counts as the
// newest version, so entries must stand in rising order. Databases that have recorded a version
// skip its script, so a later change to the tables needs a new entry with both dialects filled in.
struct Migration {
    int version;
    const char* sqlite;
    const char* postgres;
};

// Version 1: the rounds, the best rows per player and the rank counts. The best tables' order indexes
// follow the tables' order (score down, then the earlier round) so that top N and the rows around a
// player are index walks of N rows. Ids compare byte by byte on both databases ("C" collation), so
// that ties fall the same way on either.
const Migration kMigrations[] = {
    {1,
     R"sql(
CREATE TABLE rounds (
    id text PRIMARY KEY,
    ticket_id text NOT NULL UNIQUE,
    board text NOT NULL,
    day text NOT NULL,
    player_hash text NOT NULL,
    name text NOT NULL,
    score integer NOT NULL,
    at integer NOT NULL,
    recording_hash text NOT NULL UNIQUE,
    recording blob NOT NULL,
    answer text NOT NULL,
    hidden integer NOT NULL DEFAULT 0 CHECK (hidden IN (0, 1))
);
CREATE INDEX rounds_by_player_day ON rounds (board, day, player_hash, score DESC, at, id);
CREATE INDEX rounds_by_player ON rounds (player_hash, score DESC, at, id);
CREATE TABLE daily_best (
    board text NOT NULL,
    day text NOT NULL,
    player_hash text NOT NULL,
    round_id text NOT NULL REFERENCES rounds (id),
    name text NOT NULL,
    score integer NOT NULL,
    at integer NOT NULL,
    PRIMARY KEY (board, day, player_hash)
);
CREATE INDEX daily_best_order ON daily_best (board, day, score DESC, at, round_id);
CREATE TABLE alltime_best (
    player_hash text PRIMARY KEY,
    round_id text NOT NULL REFERENCES rounds (id),
    name text NOT NULL,
    score integer NOT NULL,
    at integer NOT NULL
);
CREATE INDEX alltime_best_order ON alltime_best (score DESC, at, round_id);
CREATE TABLE rank_counts (
    board text NOT NULL,
    day text NOT NULL,
    level integer NOT NULL,
    score integer NOT NULL,
    slot integer NOT NULL,
    n integer NOT NULL,
    PRIMARY KEY (board, day, level, score, slot)
) WITHOUT ROWID;
)sql",
     R"sql(
CREATE TABLE rounds (
    id text COLLATE "C" PRIMARY KEY,
    ticket_id text NOT NULL UNIQUE,
    board text NOT NULL,
    day text NOT NULL,
    player_hash text NOT NULL,
    name text NOT NULL,
    score integer NOT NULL,
    at bigint NOT NULL,
    recording_hash text NOT NULL UNIQUE,
    recording bytea NOT NULL,
    answer text NOT NULL,
    hidden boolean NOT NULL DEFAULT false
);
CREATE INDEX rounds_by_player_day ON rounds (board, day, player_hash, score DESC, at, id);
CREATE INDEX rounds_by_player ON rounds (player_hash, score DESC, at, id);
CREATE TABLE daily_best (
    board text NOT NULL,
    day text NOT NULL,
    player_hash text NOT NULL,
    round_id text COLLATE "C" NOT NULL REFERENCES rounds (id),
    name text NOT NULL,
    score integer NOT NULL,
    at bigint NOT NULL,
    PRIMARY KEY (board, day, player_hash)
);
CREATE INDEX daily_best_order ON daily_best (board, day, score DESC, at, round_id);
CREATE TABLE alltime_best (
    player_hash text PRIMARY KEY,
    round_id text COLLATE "C" NOT NULL REFERENCES rounds (id),
    name text NOT NULL,
    score integer NOT NULL,
    at bigint NOT NULL
);
CREATE INDEX alltime_best_order ON alltime_best (score DESC, at, round_id);
CREATE TABLE rank_counts (
    board text NOT NULL,
    day text NOT NULL,
    level integer NOT NULL,
    score integer NOT NULL,
    slot bigint NOT NULL,
    n integer NOT NULL,
    PRIMARY KEY (board, day, level, score, slot)
);
)sql"},
};

// MAX over an empty table is NULL, which COALESCE turns into 0: a fresh database counts as version
// 0 and so gets migration 1.
const SqlStatement kReadVersion{"schema_read_version", "SELECT COALESCE(MAX(version), 0) FROM schema_version"};
const SqlStatement kWriteVersion{"schema_write_version", "INSERT INTO schema_version (version) VALUES (?1)"};

// Needs the schema_version table, which MigrateSchema therefore creates first.
int StoredVersion(Database& db) {
    SqlRows rows = db.Query(kReadVersion, {});
    return rows.empty() || !rows[0][0] ? 0 : std::stoi(*rows[0][0]);
}

}  // namespace

int CurrentSchemaVersion() { return kMigrations[sizeof kMigrations / sizeof kMigrations[0] - 1].version; }

void MigrateSchema(Database& db) {
    // Outside the try: if taking the lock fails, there is no transaction to roll back and no lock
    // to give up.
    db.LockSchema();
    try {
        db.Begin();
        db.Execute("CREATE TABLE IF NOT EXISTS schema_version (version integer PRIMARY KEY)", "creating the schema");
        const int stored = StoredVersion(db);
        // Stored 2 against a current 1 stops here, before a script runs, so an older program does
        // not write to tables laid out by a newer one.
        if (stored > CurrentSchemaVersion())
            throw StoreError("opening the store: its schema (version " + std::to_string(stored) +
                             ") is newer than this program's (version " + std::to_string(CurrentSchemaVersion()) + ")");
        for (const Migration& migration : kMigrations) {
            if (migration.version <= stored) continue;
            db.Execute(db.Dialect() == SqlDialect::Sqlite ? migration.sqlite : migration.postgres,
                       "migrating the schema");
            // Recorded in the script's own transaction, so the tables and their version number
            // appear together or not at all.
            db.Query(kWriteVersion, {SqlValue::Int(migration.version)});
        }
        db.Commit();
    } catch (...) {
        // Rolled back before the lock goes, so that the next process does not start on a half-made
        // schema.
        db.Rollback();
        db.UnlockSchema();
        throw;
    }
    db.UnlockSchema();
}

}  // namespace server
}  // namespace swishmo
