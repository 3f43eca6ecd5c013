// The store's tables and their migrations. The rounds table holds every filed round; daily_best and
// alltime_best hold each player's best visible round (per day, and over all days), kept up to date
// with the rounds in the same transaction; rank_counts counts the day's best rows per score, and per
// score and time slot at four nested lengths, so that a rank is a few short index range sums whatever
// the size of the day's table. Depends on Database.h.
#pragma once

#include "store/Database.h"

namespace swishmo {
namespace server {

/// The schema version this build writes.
int CurrentSchemaVersion();

/// Creates the tables on first open and applies the migrations the database lacks, each at most once
/// even when several processes open the same database at the same moment. Throws StoreError.
void MigrateSchema(Database& db);

}  // namespace server
}  // namespace swishmo
