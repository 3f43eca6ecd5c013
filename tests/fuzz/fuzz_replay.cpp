// Fuzzes the replay reader and player with any text. A recording that parses keeps its order (start
// first, a closing quit last, nothing attached before a step), says it carries a seed exactly when
// it has a seed line, and has header lines (logic, a well-shaped ticket) only in a format that has them; a short one is then played headless against the real game, where a mismatch
// must end the replay with a line of the file and a message, never a crash or a hang.

#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "Host/App.h"
#include "app/AppRuntime.h"
#include "app/ReplayPlayer.h"
#include "app/Script.h"
#include "app/Swishmo2.h"
#include "app/Ticket.h"

using namespace Host::App::detail;

namespace {

// Longer recordings are only parsed: playing one costs a game start-up per input.
const size_t kMaxPlayedSteps = 400;

void CheckOrder(const ReplayFile& file) {
    bool seeded = false;
    for (size_t i = 0; i < file.events.size(); ++i) {
        const ScriptEvent& e = file.events[i];
        seeded = seeded || e.action == ScriptAction::Seed || e.action == ScriptAction::Reseed;
        FUZZ_CHECK(i == 0 || e.time >= file.events[i - 1].time, "time goes back at line %d", e.line);
        FUZZ_CHECK(i == 0 || e.line > file.events[i - 1].line, "line %d out of order", e.line);
        if (!file.recorded) {
            FUZZ_CHECK(e.action != ScriptAction::Start && e.action != ScriptAction::Timer &&
                           e.action != ScriptAction::Draw && !IsAttachedLine(e.action),
                       "a recording's line %d in a plain script", e.line);
            continue;
        }
        FUZZ_CHECK((i == 0) == (e.action == ScriptAction::Start), "start at event %zu (line %d)", i, e.line);
        FUZZ_CHECK((i + 1 == file.events.size()) == (e.action == ScriptAction::Quit), "quit at event %zu (line %d)",
                   i, e.line);
        FUZZ_CHECK(e.action != ScriptAction::Screenshot, "a screenshot in a recording at line %d", e.line);
    }
    FUZZ_CHECK(seeded == file.hasSeed, "hasSeed %d with seed lines %d", file.hasSeed, seeded);
    const bool header = file.logic != 0 || !file.ticket.empty();
    FUZZ_CHECK(!header || file.version >= kTicketedReplayFormat, "header lines in format %d", file.version);
    FUZZ_CHECK(file.logic >= 0, "logic version %d", file.logic);
    TicketFields fields;
    std::string why;
    FUZZ_CHECK(file.ticket.empty() || ReadTicket(file.ticket, fields, why), "a ticket of the wrong shape: %s", why.c_str());
}

void Play(const ReplayFile& file) {
    LaunchOptions options;
    options.headless = true;
    options.hasReplay = true;
    options.replay = file;
    options.replayName = "fuzz.replay";
    options.frames = 200;  // a bound on the frames, whatever the times say
    Host::result r = RunHeadless(Swishmo2::CreateInstance, options);
    FUZZ_CHECK(AppRuntime::Current() == nullptr && ReplayPlayer::Active() == nullptr, "the replay left a runtime behind");
    (void)r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool environment = [] {
        setenv("SWISHMO_HOME_DIR", "/tmp/swishmo-fuzz-replay-home", 0);
        return true;
    }();
    (void)environment;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ReplayFile file;
    ScriptError error;
    if (!ParseReplay(text, file, error)) {
        FUZZ_CHECK(!error.message.empty(), "an error without a message on line %d", error.line);
        return 0;
    }
    FUZZ_CHECK(error.line == 0, "a successful parse reports line %d", error.line);
    CheckOrder(file);
    if (file.recorded && file.events.size() <= kMaxPlayedSteps) Play(file);
    return 0;
}
