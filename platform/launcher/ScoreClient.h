// The launcher's side of the score server: today's challenge (a ticket, then a round played by this
// same launcher with --ticket and posted when its recording is kept), posting a recording, and the
// tables printed as text; the player's key and name kept in the data folder.
// Depends on libcurl (HTTP), nlohmann-json, POSIX (fork/exec, files).
#pragma once

#include <string>

namespace score_client {

struct Options {
    std::string server;   // the server's base address, http:// or https://, no trailing slash
    bool daily = false;   // play today's challenge and post it
    std::string name;     // the player's name to keep (empty: keep the one stored)
    std::string submit;   // a recording to post
    bool table = false;   // print a table
    std::string board = "daily";  // which table: daily or all
    bool given = false;   // any of the options above was on the command line
};

/// Takes the score options out of argv (argc shrinks, the rest stays in order for the game's own
/// parser). Returns -1 to go on, or the exit status of a usage error already reported.
int TakeOptions(int& argc, char** argv, Options& options);

/// Does what the options ask; argv holds the game's own arguments (after TakeOptions). Returns the
/// exit status: 0 done, 1 no network or a refusal (said on stderr), 2 a usage error.
int Run(const Options& options, int argc, char** argv);

}  // namespace score_client
