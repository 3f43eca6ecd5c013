// Tickets as functions: the token round trip, what tampering does, the day window at its edges, and
// the key file's creation and refusals.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tickets/Ticket.h"

using namespace swishmo::server;

namespace {

// A fixed 32-byte key, the length LoadOrCreateKey gives further down, so tests can recompute a
// seed or sign a token again and compare.
const std::string kKey(32, 'k');

// Adds the time of day to the day's start in milliseconds: 0 hours 30 minutes adds 30 * 60 * 1000
// = 1,800,000. The 60LL keeps the sum in long long. DayStart is checked with EXPECT because ASSERT
// cannot be used in a function that returns a value.
long long At(const std::string& day, int hours, int minutes) {
    long long start = 0;
    EXPECT_TRUE(DayStart(day, start)) << day;
    return start + (hours * 60LL + minutes) * 60 * 1000;
}

}  // namespace

TEST(Ticket, RoundTripsAndCarriesTheDaysSeed) {
    long long now = At("2027-01-02", 12, 0);
    Ticket t = NewDailyTicket(kKey, now, 3);
    std::string token = EncodeTicket(kKey, t);
    EXPECT_LE(token.size(), kMaxTicketLength);
    // With a start position of 0, rfind can match at the beginning and nowhere else, so this is a
    // prefix test.
    EXPECT_EQ(token.rfind("t1.", 0), 0u);
    Ticket back;
    ASSERT_EQ(CheckTicket(kKey, token, now, back), TicketCheck::Good);
    EXPECT_EQ(back.id, t.id);
    EXPECT_EQ(back.id.size(), 22u);
    EXPECT_EQ(back.day, "2027-01-02");
    // The seed must be computable again from the key and the day alone, without the ticket's id or
    // its time of issue.
    EXPECT_EQ(back.seed, DaySeed(kKey, "2027-01-02"));
    EXPECT_EQ(back.issued, now);
    EXPECT_EQ(back.logic, 3);
    // The same day gives everyone the same seed; another day or another key another one.
    EXPECT_EQ(NewDailyTicket(kKey, now + 1000, 3).seed, t.seed);
    EXPECT_NE(DaySeed(kKey, "2027-01-03"), t.seed);
    EXPECT_NE(DaySeed(std::string(32, 'j'), "2027-01-02"), t.seed);
}

// The clock stays at the time of issue, so a refusal here cannot come from the day window.
// Damaged, malformed and wrongly signed tokens share one result, BadSignature.
TEST(Ticket, RefusesEveryChangedOrMalformedToken) {
    long long now = At("2027-01-02", 12, 0);
    std::string token = EncodeTicket(kKey, NewDailyTicket(kKey, now, 1));
    std::string seedChanged = token;
    // The searched text is 12 characters long, dots included, so adding 12 lands on the first
    // character of the field after the day.
    size_t seedAt = token.find(".2027-01-02.") + 12;
    // Swapping between '1' and '2' guarantees a real change while leaving a plausible digit, so
    // the token keeps its shape and its signature has to catch the edit.
    seedChanged[seedAt] = seedChanged[seedAt] == '1' ? '2' : '1';
    std::string macChanged = token;
    // An 'A' becomes 'B' and anything else becomes 'A', so the last character differs whatever the
    // signature happens to be.
    macChanged.back() = macChanged.back() == 'A' ? 'B' : 'A';
    const std::string cases[] = {
        seedChanged,
        macChanged,
        EncodeTicket(std::string(32, 'x'), NewDailyTicket(std::string(32, 'x'), now, 1)),  // another key
        token.substr(0, token.size() - 1),
        token + "A",
        "t2" + token.substr(2),
        token + ".extra",
        "",
        std::string(200, 'a'),
        "t1.a.b.c.d.e.f.g",
        token.substr(0, 10) + "%" + token.substr(11),
    };
    for (const std::string& c : cases) {
        Ticket t;
        EXPECT_EQ(CheckTicket(kKey, c, now, t), TicketCheck::BadSignature) << c;
    }
}

// The window follows the ticket's day, not its time of issue: this one is issued at 23:59 and
// still counts at 0:00 of that day. The end is exclusive, so 0:29 on the next day is Good and 0:30
// is already Expired. One millisecond before the day begins gives NotYet.
TEST(Ticket, CountsUntilHalfAnHourAfterItsDay) {
    Ticket t = NewDailyTicket(kKey, At("2027-01-02", 23, 59), 1);
    std::string token = EncodeTicket(kKey, t);
    struct Case {
        long long now;
        TicketCheck expected;
    } cases[] = {
        {At("2027-01-02", 0, 0), TicketCheck::Good},
        {At("2027-01-03", 0, 29), TicketCheck::Good},
        {At("2027-01-03", 0, 30), TicketCheck::Expired},
        {At("2027-01-05", 0, 0), TicketCheck::Expired},
        {At("2027-01-02", 0, 0) - 1, TicketCheck::NotYet},
    };
    for (const Case& c : cases) {
        Ticket back;
        EXPECT_EQ(CheckTicket(kKey, token, c.now, back), c.expected) << DayOf(c.now) << " " << c.now;
    }
}

TEST(Ticket, ReadsCalendarDays) {
    long long ms = 0;
    EXPECT_TRUE(DayStart("2028-02-29", ms));
    EXPECT_EQ(DayOf(ms), "2028-02-29");
    // Five milliseconds into February 29 the next midnight is March 1, so the result depends on
    // the day and not on the exact time within it.
    EXPECT_EQ(NextMidnightIso(ms + 5), "2028-03-01T00:00:00Z");
    EXPECT_EQ(NextMidnightIso(At("2027-12-31", 23, 59)), "2028-01-01T00:00:00Z");
    // "20270101xx" has the ten characters of a real day, so length alone is not enough, and
    // 2027-02-29 has the right form but is not in the calendar.
    for (const char* bad : {"2027-02-29", "2027-13-01", "2027-00-10", "2027-1-01", "20270101xx", "", "../../etc"})
        EXPECT_FALSE(DayStart(bad, ms)) << bad;
}

TEST(TicketKey, IsMadeOnceAndRefusedWhenOthersMayReadIt) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/swishmo-key-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::string path = std::string(folder) + "/ticket.key", error, first, again;
    ASSERT_TRUE(LoadOrCreateKey(path, first, error)) << error;
    EXPECT_EQ(first.size(), 32u);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions, which must be
    // read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(LoadOrCreateKey(path, again, error)) << error;
    EXPECT_EQ(again, first);

    chmod(path.c_str(), 0644);
    EXPECT_FALSE(LoadOrCreateKey(path, again, error));
    EXPECT_NE(error.find("chmod 600"), std::string::npos);
    // The refusal may name the remedy but must not print the key, since error texts tend to end up
    // in logs.
    EXPECT_EQ(error.find(first), std::string::npos);

    std::string shortKey = std::string(folder) + "/short.key";
    // The temporary stream closes at the end of this statement, so the nine bytes are on disk
    // before the key is loaded.
    std::ofstream(shortKey) << "too short";
    // With the permissions made acceptable, the length is what this case puts to the test.
    chmod(shortKey.c_str(), 0600);
    EXPECT_FALSE(LoadOrCreateKey(shortKey, again, error));
    // rmdir removes empty folders only, so both files have to go first.
    unlink(path.c_str());
    unlink(shortKey.c_str());
    rmdir(folder);
}
