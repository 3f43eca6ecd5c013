// PLATFORM: WEB. The browser build's launcher: the application's title, a repeatable start from the
// page's address (?seed=N, digits only), a recording the page fetched or was given (played on the
// page, or with verify on the virtual clock without showing), then the program's HostMain, as the
// desktop launcher does. Every live run is recorded into "/Home/". A ticket the page was given
// (Module.hostTicket) makes the run a ticketed session, as --ticket does on the desktop.
// DEPENDS: emscripten (EM_JS), the program's HostMain, app/LaunchOptions.h, app/Ticket.h, the page's
// replay.js (Module.hostReplay: the recording's file, its name, verify, or why it was refused) and
// challenge.js (Module.hostTicket).

#include <emscripten.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "app/LaunchOptions.h"
#include "app/Script.h"
#include "app/Ticket.h"

extern "C" int HostMain(int argc, char* argv[]);

namespace {

EM_JS(int, js_seed_parameter, (unsigned* seed), {
    const text = new URLSearchParams(location.search).get('seed');
    if (text === null || !/^[0-9]{1,9}$/.test(text)) return 0;
    HEAPU32[seed >> 2] = parseInt(text, 10);
    return 1;
});

// The ticket the page fetched for this run, or an empty text.
EM_JS(void, js_ticket, (char* buffer, int size), {
    const t = typeof Module.hostTicket === 'string' ? Module.hostTicket : '';
    stringToUTF8(t.length <= 160 ? t : '', buffer, size);
});

// 0: no recording; 1: play it on the page; 2: verify it; -1: the page refused it (and said why).
EM_JS(int, js_replay_mode, (), {
    const r = Module.hostReplay;
    if (!r) return 0;
    if (r.refused) return -1;
    return r.verify ? 2 : 1;
});
// The recording's file in the module's file system (which 0) or its name for messages (which 1).
EM_JS(void, js_replay_string, (int which, char* buffer, int size), {
    const r = Module.hostReplay;
    stringToUTF8(which === 0 ? r.file : r.name, buffer, size);
});
EM_JS(void, js_replay_refused, (const char* message), { Module.hostReplay.refuse(UTF8ToString(message)); });
EM_JS(void, js_replay_verified, (int status), { Module.hostReplay.verified(status); });

std::string ReplayString(int which) {
    char buffer[1024] = {0};
    js_replay_string(which, buffer, static_cast<int>(sizeof buffer));
    return buffer;
}

// A ticketed session when the page holds a ticket of the right shape (the server checks the rest).
void TakePageTicket(Host::App::detail::LaunchOptions& options) {
    char buffer[Host::App::detail::kMaxTicketLength + 1] = {0};
    js_ticket(buffer, static_cast<int>(sizeof buffer));
    Host::App::detail::TicketFields fields;
    std::string why;
    if (!buffer[0] || !Host::App::detail::ReadTicket(buffer, fields, why)) return;
    options.hasTicket = true;
    options.ticket = buffer;
    options.ticketSeed = fields.seed;
    options.hasSeed = false;
}

// Reads the page's recording into options; false when it is refused (the page says why).
bool LoadPageReplay(Host::App::detail::LaunchOptions& options) {
    std::string file = ReplayString(0);
    std::string name = ReplayString(1);
    Host::App::detail::ReplayFile replay;
    Host::App::detail::ScriptError error;
    if (!Host::App::detail::LoadReplay(file, replay, error)) {
        std::string where = error.line ? name + ", line " + std::to_string(error.line) : name;
        js_replay_refused((where + ": " + error.message).c_str());
        return false;
    }
    if (replay.hasSeed) options.hasSeed = false;
    options.replayName = name;
    if (replay.recorded) {
        options.hasReplay = true;
        options.replay = std::move(replay);
    } else {
        options.hasScript = true;
        options.script = std::move(replay.events);
    }
    return true;
}

}  // namespace

int main() {
    Host::App::detail::LaunchOptions options;
    options.title = "Swishmo";
    unsigned seed = 0;
    if (js_seed_parameter(&seed)) {
        options.hasSeed = true;
        options.seed = seed;
    }
    const int mode = js_replay_mode();
    if (mode < 0) return 0;
    if (mode > 0 && !LoadPageReplay(options)) return 0;
    if (mode == 1 && !options.hasReplay) {
        js_replay_refused((options.replayName + ": a script (no recording) plays on the page only with verify=1").c_str());
        return 0;
    }
    if (mode == 0) TakePageTicket(options);
    options.headless = mode == 2;
    // A replay keeps nothing: the recordings in "/Home/" stay those of the player's own rounds.
    options.keepRecordings = mode == 0;
    Host::App::detail::SetLaunchOptions(options);
    static char name[] = "swishmo";
    static char* argv[] = {name, nullptr};
    int status = HostMain(1, argv);
    if (mode == 2) js_replay_verified(status);
    return status;
}
