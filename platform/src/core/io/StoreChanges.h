// Tells a backend that the data folder changed: a committed database change or a deleted database;
// and counts the program's turns to its store (each database opened).
// The web backend writes "/Home/" back to the browser's storage then; the desktop has nothing to do,
// its files are already where they stay. Depends on nothing.
#pragma once

namespace Host {
namespace Io {
namespace detail {

/// Marks the data folder as changed (called from SQLite's commit hook and by Database::Delete).
void NoteStoreChanged();

/// True when something changed since the last call; clears the mark.
bool TakeStoreChanged();

/// How many changes were noted so far (never cleared): a caller compares two counts.
unsigned long StoreChangeCount();

/// Counts a database opened (called by Database::Construct); StoreOpenCount reads the count.
void NoteStoreOpened();
unsigned long StoreOpenCount();

}  // namespace detail
}  // namespace Io
}  // namespace Host
