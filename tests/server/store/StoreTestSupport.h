// What the storage tests share: a fresh store on either database (a SQLite file in a temporary folder,
// or a new database on one private PostgreSQL cluster per test program), rounds made up for a case,
// and the rule that PostgreSQL's cases fail rather than skip on CI when it cannot start.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "server/support/Postgres.h"
#include "store/Store.h"

namespace swishmo {
namespace server {

enum class Backend { Sqlite, Postgres };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

/// The cluster all of a test program's PostgreSQL cases use; started on first use.
inline test::PostgresCluster& SharedCluster() {
    static test::PostgresCluster cluster;
    return cluster;
}

/// A temporary folder, removed with what it holds.
struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/swishmo-store-test-XXXXXX";
        if (mkdtemp(name)) path = name;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

/// A round made up for a test: its ids and hashes follow from the ticket's name.
inline RoundRecord MakeRound(const std::string& ticket, const std::string& player, int score, long long at,
                             const std::string& name = "Player") {
    RoundRecord round;
    round.id = "r-" + ticket;
    round.ticketId = "t-" + ticket;
    round.board = "daily";
    round.day = "2027-01-02";
    round.playerHash = player;
    round.name = name;
    round.score = score;
    round.at = at;
    round.recordingHash = "h-" + ticket;
    round.recording = "recording of " + ticket;
    round.answer = "{\"id\":\"r-" + ticket + "\"}";
    return round;
}

/// Cases run on both databases: each test gets a store on an empty database.
class StoreOnBothTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string why;
        url_ = FreshUrl(why);
        if (url_.empty() && std::getenv("CI") == nullptr && GetParam() == Backend::Postgres)
            GTEST_SKIP() << "PostgreSQL did not start: " << why;
        ASSERT_FALSE(url_.empty()) << why;
        std::string error;
        store_ = OpenStore(url_, error);
        ASSERT_TRUE(store_) << error;
    }

    /// A URL naming a new, empty database of the case's kind; empty, with the reason in why, when
    /// there is none.
    std::string FreshUrl(std::string& why) {
        static int counter = 0;
        ++counter;
        if (GetParam() == Backend::Sqlite) return folder_.path + "/store-" + std::to_string(counter) + ".db";
        if (!SharedCluster().Start(&why)) return std::string();
        std::string url = SharedCluster().CreateDatabase("store_" + std::to_string(counter));
        if (url.empty()) why = "createdb failed";
        return url;
    }

    /// Another connection to the case's database.
    std::unique_ptr<Store> OpenAgain() {
        std::string error;
        std::unique_ptr<Store> store = OpenStore(url_, error);
        EXPECT_TRUE(store) << error;
        return store;
    }

    Store& store() { return *store_; }

    TempFolder folder_;
    std::string url_;
    std::unique_ptr<Store> store_;
};

}  // namespace server
}  // namespace swishmo
