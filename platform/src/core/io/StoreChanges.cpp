// The data folder's change mark (io/StoreChanges.h). Single-threaded, like the event loops.

#include "io/StoreChanges.h"

namespace Host {
namespace Io {
namespace detail {

namespace {
bool changed = false;
unsigned long changeCount = 0;
unsigned long openCount = 0;
}  // namespace

void NoteStoreChanged() {
    changed = true;
    ++changeCount;
}

unsigned long StoreChangeCount() { return changeCount; }

void NoteStoreOpened() { ++openCount; }

unsigned long StoreOpenCount() { return openCount; }

bool TakeStoreChanged() {
    bool was = changed;
    changed = false;
    return was;
}

}  // namespace detail
}  // namespace Io
}  // namespace Host
