// The pre-playback checks of a recording (api/RoundCheck.h).

#include "api/RoundCheck.h"

#include "app/Script.h"

namespace swishmo {
namespace server {

namespace script = Host::App::detail;

bool ReadRecordingFacts(const std::string& body, RecordingFacts& facts, std::string& problem) {
    facts = RecordingFacts();
    script::ReplayFile file;
    script::ScriptError error;
    if (!script::ParseReplay(body, file, error)) {
        problem = "line " + std::to_string(error.line) + ": " + error.message;
        return false;
    }
    // Text that parses is still refused when it lacks the recorded mark or gives version 0, so
    // facts stays at its defaults.
    if (!file.recorded || file.version == 0) {
        problem = "a script, not a recording";
        return false;
    }
    facts.logic = file.logic;
    facts.ticket = file.ticket;
    for (const script::ScriptEvent& e : file.events) {
        if (e.action == script::ScriptAction::Reseed) facts.reseeded = true;
        // The first Seed wins: with seeds 5 and then 9, startSeed stays 5. The loop still runs to
        // the end, since a Reseed may come at any later point.
        if (e.action == script::ScriptAction::Seed && !facts.hasStartSeed) {
            facts.hasStartSeed = true;
            facts.startSeed = e.seed;
        }
    }
    return true;
}

}  // namespace server
}  // namespace swishmo
