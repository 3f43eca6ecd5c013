// Opening stores and losing their databases: SQLite files that cannot be opened, a PostgreSQL server
// restarted or stopped under a live store, and URLs whose password must never reach a message.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

#include "StoreTestSupport.h"
#include "store/StoreUrl.h"

namespace swishmo {
namespace server {
namespace {

TEST(SqliteStoreTest, FileThatCannotBeADatabaseGivesAnError) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    std::ofstream(folder.path + "/garbage.db")
        << "this is not a database, and it is long enough to be read as a header";
    ASSERT_EQ(mkdir((folder.path + "/a-folder").c_str(), 0755), 0);
    struct Case {
        const char* what;
        std::string url;
    };
    const Case cases[] = {
        {"a missing folder", folder.path + "/missing/scores.db"},
        {"a folder", folder.path + "/a-folder"},
        {"a file of something else", "sqlite:" + folder.path + "/garbage.db"},
    };
    for (const Case& c : cases) {
        std::string error;
        std::unique_ptr<Store> store = OpenStore(c.url, error);
        EXPECT_FALSE(store) << c.what;
        EXPECT_NE(error.find("opening the store"), std::string::npos) << c.what << ": " << error;
    }
}

TEST(SqliteStoreTest, SchemaNewerThanTheProgramIsRefused) {
    TempFolder folder;
    const std::string path = folder.path + "/scores.db";
    std::string error;
    ASSERT_TRUE(OpenStore(path, error)) << error;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO schema_version (version) VALUES (99)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    EXPECT_FALSE(OpenStore(path, error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

TEST(StoreUrlTest, PasswordsAreReplacedInUrlsShownInMessages) {
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"postgresql://user:secret@db.example:5432/scores", "postgresql://user:***@db.example:5432/scores"},
        {"postgres://user:p@ss:w0rd@db/scores", "postgres://user:***@db/scores"},
        {"postgresql://user@db/scores?password=secret&sslmode=require",
         "postgresql://user@db/scores?password=***&sslmode=require"},
        {"postgresql://db/scores", "postgresql://db/scores"},
        {"postgresql://user@db/scores?x=a:b@c", "postgresql://user@db/scores?x=a:b@c"},
        {"sqlite:/var/lib/swishmo/scores.db", "sqlite:/var/lib/swishmo/scores.db"},
    };
    for (const Case& c : cases) EXPECT_EQ(RedactedUrl(c.url), c.shown) << c.url;
}

TEST(PostgresStoreTest, ConnectionFailureNamesNoPassword) {
    const char* urls[] = {"postgresql://swishmo:Sec4etPw@127.0.0.1:1/scores",
                          "postgresql://swishmo@127.0.0.1:1/scores?password=Sec4etPw"};
    for (const char* url : urls) {
        std::string error;
        EXPECT_FALSE(OpenStore(url, error)) << url;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find("Sec4etPw"), std::string::npos) << error;
    }
}

// The cluster is restarted (sessions end) and then stopped under a store that stays open: each next
// call connects again by itself; while the server is down calls fail with an error, not a crash.
TEST(PostgresStoreTest, StoreOutlivesServerRestarts) {
    test::PostgresCluster& cluster = SharedCluster();
    std::string why;
    if (!cluster.Start(&why)) {
        if (std::getenv("CI")) FAIL() << "PostgreSQL did not start on CI: " << why;
        GTEST_SKIP() << "PostgreSQL did not start: " << why;
    }
    static int run = 0;  // a database of its own each time the test runs in this program
    const std::string url = cluster.CreateDatabase("restarts_" + std::to_string(++run));
    ASSERT_FALSE(url.empty());
    std::string error;
    std::unique_ptr<Store> store = OpenStore(url, error);
    ASSERT_TRUE(store) << error;
    ASSERT_EQ(store->InsertRound(MakeRound("before", "p1", 100, 1), nullptr), InsertOutcome::Inserted);

    // A write first after the restart: the lost session is found at its first statement.
    ASSERT_TRUE(cluster.Restart(&why)) << why;
    EXPECT_EQ(store->InsertRound(MakeRound("after-1", "p2", 200, 2), nullptr), InsertOutcome::Inserted);
    // A read first after the next one.
    ASSERT_TRUE(cluster.Restart(&why)) << why;
    EXPECT_EQ(store->DailyTable("daily", "2027-01-02", 10, "").size(), 2u);

    cluster.Stop();
    EXPECT_FALSE(store->Ping());
    EXPECT_THROW(store->DailyTable("daily", "2027-01-02", 10, ""), StoreError);
    EXPECT_THROW(store->InsertRound(MakeRound("while-down", "p3", 300, 3), nullptr), StoreError);
    ASSERT_TRUE(cluster.Start(&why)) << why;
    EXPECT_TRUE(store->Ping());
    EXPECT_FALSE(store->TicketUsed("t-while-down"));
    EXPECT_EQ(store->InsertRound(MakeRound("back", "p3", 300, 3), nullptr), InsertOutcome::Inserted);
    EXPECT_EQ(store->DailyStanding("daily", "2027-01-02", "p3").rank, 1);
}

}  // namespace
}  // namespace server
}  // namespace swishmo
