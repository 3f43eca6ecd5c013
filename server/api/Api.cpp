// The API's handlers (api/Api.h).

#include "api/Api.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "Log.h"
#include "api/Player.h"
#include "api/RoundCheck.h"

namespace swishmo {
namespace server {

using nlohmann::json;

namespace {

// Answers HTTP calls under the API prefix and hands paths outside /api to the site. Handle picks a
// route and checks the method, then either answers on the calling thread or queues a job that
// calls done later from a worker. A round passes through PostRound on the calling thread,
// CheckStoredAndQueue on a read worker, then Verify and Commit on a playback worker, with a shared
// RoundJob carrying its data between them. stopping_ is looked at in the first two stages. A
// worker's store is reset after a failure so that a new connection is tried before its next job.
constexpr const char* kPrefix = "/api/v1/";
constexpr int kDefaultTableLimit = 20;
// The refusal text in Handle spells out this range, so change both together.
constexpr int kMaxTableLimit = 100;
constexpr size_t kEntryIdBytes = 12;

long long SystemNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

/// The query's value for name ("" when absent); present says whether it was there at all.
std::string QueryValue(const std::string& query, const std::string& name, bool* present = nullptr) {
    if (present) *present = false;
    size_t start = 0;
    while (start < query.size()) {
        size_t amp = query.find('&', start);
        std::string item = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = item.find('=');
        // The first match wins and nothing is percent-decoded: "limit=5&limit=9" gives "5". An
        // item with no = matches by its whole text and counts as present with an empty value.
        if (item.substr(0, eq) == name) {
            if (present) *present = true;
            return eq == std::string::npos ? std::string() : item.substr(eq + 1);
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return std::string();
}

bool ReadLimit(const std::string& query, int& limit) {
    bool present = false;
    std::string text = QueryValue(query, "limit", &present);
    limit = kDefaultTableLimit;
    if (!present) return true;
    // Four digits at most keep stoi from overflowing; "0020" still passes as 20, while "101"
    // parses and then fails the range test.
    if (text.empty() || text.size() > 4) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    limit = std::stoi(text);
    return limit >= 1 && limit <= kMaxTableLimit;
}

bool IsEntryId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

bool ReadClaimedScore(const std::string& text, long long& score) {
    // Nine digits reach at most 999999999, which fits; a sign is refused, so a negative score
    // cannot be claimed.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    score = std::stoll(text);
    return true;
}

Response JsonAnswer(int status, const json& body) {
    Response r;
    r.status = status;
    r.body = body.dump(-1, ' ', false, json::error_handler_t::replace);  // messages may quote the bytes of a bad request
    return r;
}

json TableJson(const std::vector<TableRow>& rows) {
    json list = json::array();
    for (const TableRow& row : rows)
        list.push_back({{"rank", row.rank}, {"name", row.name}, {"score", row.score}, {"id", row.id}, {"at", row.at}});
    return list;
}

// Works on the parts after the prefix: "rounds/x1/replay" has three and is "replay", while
// "rounds/" has two and is "round" with an empty id, which Handle later answers with 404.
std::string RouteOf(const std::vector<std::string>& parts) {
    if (parts.size() == 1 && (parts[0] == "tickets" || parts[0] == "rounds" || parts[0] == "health" ||
                              parts[0] == "metrics"))
        return parts[0];
    if (parts.size() == 2 && parts[0] == "rounds") return "round";
    if (parts.size() == 3 && parts[0] == "rounds" && parts[2] == "replay") return "replay";
    if (parts.size() == 3 && parts[0] == "boards" && parts[1] == "daily") return "daily";
    if (parts.size() == 2 && parts[0] == "boards" && parts[1] == "all") return "all";
    return "unknown";
}

const char* MethodFor(const std::string& route) {
    return route == "tickets" || route == "rounds" ? "POST" : "GET";
}

}  // namespace

// One round on its way from PostRound to Commit. std::function needs copyable captures, so the
// jobs share it through a shared_ptr, and it lives until the last holder is gone.
struct Api::RoundJob {
    Request request;
    Done done;
    Ticket ticket;
    std::string playerHash, name, recordingHash;
    // Tells a claim of 0 from no claim at all; Verify compares scores only when this is set.
    bool claimed = false;
    long long claimedScore = 0;
    RecordingFacts facts;
};

// Keeps references to both pools, the metrics and the site, so these must outlive its use of them.
// Queued jobs capture this, so both pools must be shut down before it is destroyed. The limiters
// read config_, which is declared before them, because the config parameter has been moved from by
// then.
Api::Api(ApiConfig config, WorkerPool& reads, WorkerPool& playbacks, Metrics& metrics, const Site& site)
    : config_(std::move(config)),
      reads_(reads),
      playbacks_(playbacks),
      metrics_(metrics),
      site_(site),
      roundLimiter_(config_.rateRounds),
      readLimiter_(config_.rateReads) {
    if (!config_.now) config_.now = SystemNowMs;
}

Response Api::Error(int status, const std::string& code, const std::string& message) {
    return JsonAnswer(status, json{{"error", code}, {"message", message}});
}

// Error plus bookkeeping: the code is counted and, except for the two flood codes, logged. The
// plain 404 and 405 answers in Handle go through Error and add no refusal count.
Response Api::Refuse(int status, const std::string& code, const std::string& message) {
    metrics_.CountRefusal(code);
    // Floods of these are counted, not logged line by line; nor is the client's address ever logged.
    if (code != "rate_limited" && code != "busy") LogLine("refused " + std::to_string(status) + " " + code);
    return Error(status, code, message);
}

Response Api::Busy(const std::string& code, const std::string& message) {
    Response r = Refuse(503, code, message);
    r.AddHeader("Retry-After", std::to_string(config_.busyRetrySeconds));
    return r;
}

// When this returns false it has already answered through done, so the caller must just return.
bool Api::TakeRate(RateLimiter& limiter, const Request& request, const Done& done) {
    int retry = 0;
    if (limiter.Take(request.peer, retry)) return true;
    Response r = Refuse(429, "rate_limited",
                        "Too many requests from your address. Try again in " + std::to_string(retry) + " seconds.");
    r.AddHeader("Retry-After", std::to_string(retry));
    done(std::move(r));
    return false;
}

void Api::Handle(Request request, Done done) {
    std::string path = request.target.substr(0, request.target.find('?'));
    std::string query = path.size() < request.target.size() ? request.target.substr(path.size() + 1) : "";
    // Bare "/api" and "/api/v1" are let through here and end as unknown below; "/api/v2/x" gets
    // its 404 at once and "/apix" goes to the site.
    if (path.compare(0, std::char_traits<char>::length(kPrefix), kPrefix) != 0 && path != "/api/v1" && path != "/api") {
        if (path.compare(0, 5, "/api/") == 0) {
            metrics_.CountRequest("unknown", 404);
            done(Error(404, "not_found", "There is no such call."));
            return;
        }
        Response r = site_.Serve(request);
        metrics_.CountRequest("site", r.status);
        done(std::move(r));
        return;
    }
    // 8 is the length of kPrefix and must change with it. "/api/v1/rounds/x1" leaves "rounds/x1",
    // and shorter paths leave one empty part.
    std::vector<std::string> parts = SplitPath(path.size() > 8 ? path.substr(8) : "");
    std::string route = RouteOf(parts);
    Metrics& metrics = metrics_;
    // Counts the request when its answer is given, which may be later on a worker. The label is
    // the route, not the path, so ids and days sent by clients do not become labels.
    Done counted = [done, route, &metrics](Response r) {
        metrics.CountRequest(route, r.status);
        done(std::move(r));
    };
    if (route == "unknown") {
        counted(Error(404, "not_found", "There is no such call."));
        return;
    }
    // HEAD is treated as GET only where the route takes GET; HEAD on "tickets" stays HEAD and gets
    // the 405.
    std::string method = request.method == "HEAD" && std::string(MethodFor(route)) == "GET" ? "GET" : request.method;
    if (method != MethodFor(route)) {
        Response r = Error(405, "method_not_allowed", "That call does not take this method.");
        r.AddHeader("Allow", std::string(MethodFor(route)) == "GET" ? "GET, HEAD" : "POST");
        counted(std::move(r));
        return;
    }
    bool head = request.method == "HEAD";
    Done answer = head ? Done([counted](Response r) {
        r.headOnly = true;
        counted(std::move(r));
    })
                       : counted;

    if (route == "metrics") {
        Response r;
        r.contentType = "text/plain; version=0.0.4; charset=utf-8";
        metrics_.SetQueueLength(static_cast<int>(playbacks_.Waiting()));
        r.body = metrics_.Text();
        answer(std::move(r));
        return;
    }
    if (route == "health") {
        int logic = config_.logic;
        // A failed Ping returns 503, which Read takes as the sign to drop this worker's
        // connection.
        Read(route, answer, [logic](Store& store) {
            bool ok = store.Ping();
            return JsonAnswer(ok ? 200 : 503, json{{"ok", ok}, {"database", ok}, {"logic", logic}});
        });
        return;
    }
    if (route == "tickets") {
        if (TakeRate(readLimiter_, request, answer)) PostTicket(request, answer);
        return;
    }
    if (route == "rounds") {
        if (TakeRate(roundLimiter_, request, answer)) PostRound(std::move(request), answer);
        return;
    }
    // The routes left are daily, all, round and replay; health and metrics were answered above
    // without a rate check.
    if (!TakeRate(readLimiter_, request, answer)) return;

    int limit = 0;
    if ((route == "daily" || route == "all") && !ReadLimit(query, limit)) {
        answer(Refuse(400, "bad_limit", "The table's limit must be a number from 1 to 100."));
        return;
    }
    if (route == "daily") {
        std::string day = parts[2];
        long long start = 0;
        if (!DayStart(day, start)) {
            answer(Refuse(400, "bad_day", "The day must be a date written YYYY-MM-DD."));
            return;
        }
        bool around = false;
        // Only its presence matters: "around", "around=1" and "around=0" all require the key
        // below.
        QueryValue(query, "around", &around);
        std::string aroundHash;
        if (around) {
            std::string key = request.Header("x-player-key");
            if (!IsGoodPlayerKey(key)) {
                answer(Refuse(400, "bad_key", "The player key must be 16 to 128 letters, digits, - or _."));
                return;
            }
            // PostRound makes playerHash the same way; the two must stay alike for the store to
            // match the player.
            aroundHash = Sha256Hex(key);
        }
        // Captures copies, since this runs on a worker and Handle may have returned by then.
        Read(route, answer, [day, limit, aroundHash](Store& store) {
            return JsonAnswer(200, TableJson(store.DailyTable(kDailyBoard, day, limit, aroundHash)));
        });
        return;
    }
    if (route == "all") {
        Read(route, answer, [limit](Store& store) { return JsonAnswer(200, TableJson(store.AllTimeTable(limit))); });
        return;
    }
    std::string id = parts[1];
    if (!IsEntryId(id)) {
        answer(Error(404, "not_found", "There is no such round."));
        return;
    }
    bool replay = route == "replay";
    Read(route, answer, [id, replay](Store& store) {
        std::optional<RoundRecord> round = store.FindRound(id, replay, false);
        if (!round) return Error(404, "not_found", "There is no such round.");
        if (replay) {
            Response r;
            r.contentType = "application/x-swishmo-replay";
            r.body = round->recording;
            r.AddHeader("Content-Disposition", "attachment; filename=\"" + round->id + ".replay\"");
            return r;
        }
        // playerHash and ticketId are left out of this answer, which asks for no player key.
        return JsonAnswer(200, json{{"id", round->id}, {"name", round->name}, {"score", round->score},
                                    {"board", round->board}, {"day", round->day}, {"at", round->at}});
    });
}

// One of three places answers: the job when it runs, refuse when the pool drops it at shutdown, or
// the last line here when Push turns it away. The callback may throw; that costs the worker its
// connection, and the client gets a 503.
void Api::Read(const std::string& route, const Done& done, std::function<Response(Store&)> read) {
    WorkerJob job;
    job.run = [this, done, read, route](WorkerTools& tools) {
        if (!tools.store) {
            done(Busy("database_unavailable", "The score table cannot be reached just now. Try again soon."));
            return;
        }
        try {
            Response r = read(*tools.store);
            // A database that stopped answering: connect afresh for the next request.
            if (r.status == 503) tools.store.reset();
            done(std::move(r));
        } catch (const std::exception& e) {
            LogLine("read " + route + " failed: " + e.what());
            tools.store.reset();
            done(Busy("database_unavailable", "The score table cannot be reached just now. Try again soon."));
        }
    };
    job.refuse = [this, done] { done(Busy("shutting_down", "The server is restarting. Try again in a moment.")); };
    Done copy = done;
    if (!reads_.Push(std::move(job))) copy(Busy("busy", "The server is busy. Try again in a few seconds."));
}

void Api::PostTicket(const Request& request, const Done& done) {
    if (!request.body.empty()) {
        json body = json::parse(request.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) {
            done(Refuse(400, "malformed", "The request could not be read as JSON."));
            return;
        }
        if (body.contains("board") && !(body["board"].is_string() && body["board"] == kDailyBoard)) {
            done(Refuse(400, "bad_board", "There is only the daily board."));
            return;
        }
    }
    // One reading of the clock serves the ticket and resets_at, so the two cannot be worked out
    // from different sides of midnight.
    long long now = config_.now();
    Ticket t = NewDailyTicket(config_.key, now, config_.logic);
    json answer{{"ticket", EncodeTicket(config_.key, t)}, {"seed", t.seed},     {"board", t.board},
                {"day", t.day},                          {"issued", t.issued}, {"logic", t.logic},
                {"resets_at", NextMidnightIso(now)}};
    done(JsonAnswer(200, answer));
}

// Runs on the calling thread and does the checks that need neither store nor player, so a bad key,
// name, body or ticket never takes up a worker.
void Api::PostRound(Request request, const Done& done) {
    if (stopping_) {
        done(Busy("shutting_down", "The server is restarting. Try again in a moment."));
        return;
    }
    auto job = std::make_shared<RoundJob>();
    std::string key = request.Header("x-player-key");
    if (!IsGoodPlayerKey(key)) {
        done(Refuse(400, "bad_key", "The player key must be 16 to 128 letters, digits, - or _."));
        return;
    }
    std::string problem;
    if (!ReadPlayerName(request.Header("x-player-name"), job->name, problem)) {
        done(Refuse(400, "bad_name", problem));
        return;
    }
    if (request.HasHeader("x-claimed-score")) {
        job->claimed = true;
        if (!ReadClaimedScore(request.Header("x-claimed-score"), job->claimedScore)) {
            done(Refuse(400, "malformed", "The claimed score must be a whole number."));
            return;
        }
    }
    // 1. The body: its size, and that it is a recording.
    if (static_cast<long long>(request.body.size()) > config_.maxBody) {
        done(Refuse(413, "too_large", "The recording is larger than any real round."));
        return;
    }
    if (!ReadRecordingFacts(request.body, job->facts, problem)) {
        done(Refuse(400, "malformed", "The round could not be read as a Swishmo recording (" + problem + ")."));
        return;
    }
    // 2. The ticket: its signature, board and day.
    switch (CheckTicket(config_.key, job->facts.ticket, request.arrivedMs, job->ticket)) {
        // The check was given arrivedMs, not the present clock, so time spent between arrival and
        // this point does not count against the ticket.
        case TicketCheck::Good:
            break;
        // Both get one answer, so the client does not learn which of the two it was.
        case TicketCheck::BadSignature:
        case TicketCheck::WrongBoard:
            done(Refuse(401, "bad_ticket", "This round's ticket is not one this server gave out."));
            return;
        case TicketCheck::NotYet:
            done(Refuse(401, "expired", "This round's ticket is for a day that has not begun."));
            return;
        case TicketCheck::Expired:
            done(Refuse(401, "expired", "This round's ticket is for a day whose table has closed."));
            return;
    }
    job->playerHash = Sha256Hex(key);
    job->recordingHash = Sha256Hex(request.body);
    // Only now may the request be moved: the hash above and the ticket check still read it.
    job->request = std::move(request);
    job->done = done;

    // The stored answers and the ticket's use are looked up on a read worker, then the round queues
    // for playback.
    WorkerJob lookup;
    lookup.run = [this, job](WorkerTools& tools) {
        if (!tools.store) {
            job->done(Busy("database_unavailable", "The score table cannot be reached just now. Try again soon."));
            return;
        }
        try {
            CheckStoredAndQueue(job, *tools.store);
        } catch (const std::exception& e) {
            LogLine("round lookup failed: " + std::string(e.what()));
            tools.store.reset();
            job->done(Busy("database_unavailable", "The score table cannot be reached just now. Try again soon."));
        }
    };
    lookup.refuse = [this, job] { job->done(Busy("shutting_down", "The server is restarting. Try again in a moment.")); };
    if (!reads_.Push(std::move(lookup))) done(Busy("busy", "The server is busy checking other rounds. Try again in a few seconds."));
}

// Runs on a read worker and only queues the playback, so slow rounds do not hold up reads. Its two
// store lookups spare needless playbacks but settle nothing, since another copy may be filed
// meanwhile; InsertRound in Commit has the last word.
void Api::CheckStoredAndQueue(std::shared_ptr<RoundJob> job, Store& store) {
    // 2. The same recording again gets the first answer; a used ticket is refused.
    if (std::optional<RoundRecord> filed = store.FindByRecordingHash(job->recordingHash)) {
        // This must come before the ticket test: a resent recording carries a ticket that is
        // already used and would otherwise get 409 instead of its first answer.
        job->done(StoredAnswer(filed->answer));
        return;
    }
    if (store.TicketUsed(job->ticket.id)) {
        job->done(Refuse(409, "ticket_used", "A round was already sent with this ticket. Each round needs a fresh ticket."));
        return;
    }
    // 3. The seed it started from and the logic it was played with.
    const RecordingFacts& f = job->facts;
    // A recording without a start seed, or one that was reseeded, fails even if startSeed happens
    // to match.
    if (!f.hasStartSeed || f.reseeded || f.startSeed != job->ticket.seed) {
        job->done(Refuse(422, "wrong_seed", "This round did not start from the day's seed."));
        return;
    }
    if (f.logic != config_.logic) {
        job->done(Refuse(422, "wrong_logic", "This round was played with game logic version " + std::to_string(f.logic) +
                                                 "; the table takes version " + std::to_string(config_.logic) +
                                                 ". Update the game and play again."));
        return;
    }
    // Asked again because StopTakingRounds may have been called while the lookup waited in the
    // queue.
    if (stopping_) {
        job->done(Busy("shutting_down", "The server is restarting. Try again in a moment."));
        return;
    }
    WorkerJob play;
    play.run = [this, job](WorkerTools& tools) {
        try {
            Verify(job, tools);
        } catch (const std::exception& e) {
            LogLine("round verification failed: " + std::string(e.what()));
            tools.store.reset();
            job->done(Busy("database_unavailable", "The score table cannot be reached just now. Try again soon."));
        }
    };
    play.refuse = [this, job] { job->done(Busy("shutting_down", "The server is restarting. Try again in a moment.")); };
    if (!playbacks_.Push(std::move(play)))
        job->done(Busy("busy", "The server is busy checking other rounds. Try again in a few seconds."));
}

// Needs both tools; when one is missing the round gets a 503 and the worker tries to make it again
// before its next job. Each refusal returns at once, so Commit is reached only by a round that
// passed every test before it.
void Api::Verify(const std::shared_ptr<RoundJob>& job, WorkerTools& tools) {
    if (!tools.playback) {
        job->done(Busy("playback_unavailable", "Rounds cannot be checked just now. Try again soon."));
        return;
    }
    if (!tools.store) {
        job->done(Busy("database_unavailable", "The score table cannot be reached just now. Try again soon."));
        return;
    }
    // 4. Played back in the sandbox.
    auto started = std::chrono::steady_clock::now();
    PlaybackResult result = tools.playback->Play(job->request.body);
    // Recorded before the status is looked at, so refused playbacks are timed as well as finished
    // ones.
    metrics_.ObserveVerification(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    switch (result.status) {
        case PlaybackResult::Status::Finished:
            break;
        case PlaybackResult::Status::LimitHit:
            // Here and in the next two cases the reason goes to the log alone; the client gets a
            // general message.
            LogLine("round refused: limit: " + result.reason);
            job->done(Refuse(422, "limit", "Playing this round back went past the time or memory allowed."));
            return;
        case PlaybackResult::Status::Mismatch:
            LogLine("round refused: mismatch: " + result.reason);
            job->done(Refuse(422, "mismatch", "The recording does not fit the game: it was edited or made by another build."));
            return;
        case PlaybackResult::Status::Failed:
            LogLine("round refused: playback failed: " + result.reason);
            // The player cannot start again after a failure: make a fresh one for the next round.
            tools.playback.reset();
            job->done(Refuse(422, "playback_failed", "This round could not be played back."));
            return;
    }
    if (result.gameState != 2) {
        job->done(Refuse(422, "no_results", "The recording ends before the round's results screen."));
        return;
    }
    if (result.roundsEnded != 1) {
        job->done(Refuse(422, "rounds", "A recording must hold exactly one round; this one holds " +
                                            std::to_string(result.roundsEnded) + "."));
        return;
    }
    // The claim is only compared; the score filed is the one playback reached.
    if (job->claimed && job->claimedScore != result.score) {
        job->done(Refuse(422, "score_mismatch", "The score sent (" + std::to_string(job->claimedScore) +
                                                    ") is not the score the round reaches when played back (" +
                                                    std::to_string(result.score) + ")."));
        return;
    }
    // 5. It cannot have been played faster than real time.
    long long took = job->request.arrivedMs - job->ticket.issued;
    // With lengthMs 60000 and allowanceMs 5000, a round is refused when it arrives less than 55000
    // ms after its ticket was issued. Using arrivedMs keeps the wait in the queues from adding to
    // took.
    if (took < result.lengthMs - config_.allowanceMs) {
        job->done(Refuse(422, "too_fast", "This round arrived sooner after its ticket than the round itself lasts."));
        return;
    }
    // 6. The commit, then the answer.
    job->done(Commit(job, *tools.store, result.score));
}

// Copies the job into a record and lets InsertRound decide between a new entry, a recording
// already filed and a used ticket. An exception from the store passes up to the play job, which
// answers 503.
Response Api::Commit(const std::shared_ptr<RoundJob>& job, Store& store, int score) {
    RoundRecord round;
    round.id = RandomId(kEntryIdBytes);
    round.ticketId = job->ticket.id;
    round.board = job->ticket.board;
    // The day comes from the ticket and at from the clock now, so a round filed just after
    // midnight still counts for its ticket's day.
    round.day = job->ticket.day;
    round.playerHash = job->playerHash;
    round.name = job->name;
    round.score = score;
    round.at = config_.now();
    round.recordingHash = job->recordingHash;
    round.recording = job->request.body;
    // The answer is made inside the commit, from the standing with this round counted, and filed
    // with the round: the same recording sent again gets exactly this answer.
    AnswerMaker makeAnswer = [&round](const Standing& standing) {
        // Reads round by reference, so round must be complete before InsertRound is called and
        // must not change afterwards, or the text sent could differ from the text filed.
        return json{{"id", round.id},     {"score", round.score}, {"rank", standing.rank},
                    {"board", round.board}, {"day", round.day},   {"best", standing.best}}
            .dump();
    };
    RoundRecord existing;
    Standing standing;
    switch (store.InsertRound(round, makeAnswer, &existing, &standing)) {
        case InsertOutcome::Inserted:
            LogLine("round " + round.id + " filed: score " + std::to_string(score) + " on " + round.day);
            return StoredAnswer(makeAnswer(standing));
        // The same recording was filed after the lookup in CheckStoredAndQueue, so this copy gets
        // the answer stored with that one.
        case InsertOutcome::SameRecording:
            return StoredAnswer(existing.answer);
        case InsertOutcome::TicketUsed:
            break;
    }
    return Refuse(409, "ticket_used", "A round was already sent with this ticket. Each round needs a fresh ticket.");
}

// Both a first filing and a repeat get 201, so a client that resends after losing the answer sees
// no difference.
Response Api::StoredAnswer(const std::string& answer) {
    Response r;
    r.status = 201;
    r.body = answer;
    return r;
}

}  // namespace server
}  // namespace swishmo
