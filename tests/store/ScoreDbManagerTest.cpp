// ScoreDbManager: first run, best score and background rules, unreadable values, damaged files and
// folders, and the file surviving a process killed in the middle of its writes.

#include "store/ScoreDbManager.h"

#include <csignal>
#include <random>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Host/Io.h"
#include "platform/io/DbTestSupport.h"

using dbtest::RawDb;
using Rows = std::vector<std::vector<std::string>>;

namespace {

class ScoreDbTest : public dbtest::TempHomeTest {
protected:
    std::string DbFile() const { return HomeFile("Swishmo.Db"); }

    // The (type, value) rows as stored, in key order.
    Rows StoredRows() {
        RawDb raw(DbFile(), SQLITE_OPEN_READONLY);
        return raw.Rows("SELECT type, quote(value) FROM Score ORDER BY keyId");
    }

    void InsertRawRow(int type, const std::string& valueSql) {
        RawDb raw(DbFile());
        ASSERT_TRUE(raw.Exec("INSERT INTO Score(type, value) VALUES (" + std::to_string(type) + ", " + valueSql + ")"));
    }
};

TEST_F(ScoreDbTest, FreshInstallCreatesTheFileWithAnEmptyTable) {
    int index = 0;
    EXPECT_FALSE(ScoreDbManager::GetIndexOfBg(index));
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(dbtest::PathExists(DbFile()));
    EXPECT_EQ(StoredRows(), Rows{});
    RawDb raw(DbFile(), SQLITE_OPEN_READONLY);
    EXPECT_EQ(raw.Rows("SELECT name, type FROM pragma_table_info('Score') ORDER BY cid"),
              (Rows{{"keyId", "INTEGER"}, {"type", "INTEGER"}, {"value", "INTEGER"}}));

    int score = 0;
    EXPECT_FALSE(ScoreDbManager::GetHighestScore(score));
    EXPECT_EQ(score, 0);
}

// A sequence of stores and what each must do to the file.
enum class Store { kBest, kBackground };
struct StoreStep {
    Store what;
    int value;
    bool writes;  // false: the file must stay byte for byte as it was
};
struct StoreCase {
    const char* name;
    std::vector<StoreStep> steps;
    Rows stored;  // (type, value) rows afterwards
};

const StoreCase kStoreCases[] = {
    {"first best score 0 is stored, a second 0 is not",
     {{Store::kBest, 0, true}, {Store::kBest, 0, false}},
     {{"1", "0"}}},
    {"first best score is stored even when negative",
     {{Store::kBest, -5, true}, {Store::kBest, -7, false}, {Store::kBest, -1, true}},
     {{"1", "-1"}}},
    {"equal and smaller scores write nothing, a greater one updates",
     {{Store::kBest, 100, true}, {Store::kBest, 100, false}, {Store::kBest, 99, false}, {Store::kBest, 150, true}},
     {{"1", "150"}}},
    {"background stored, kept, changed",
     {{Store::kBackground, 3, true}, {Store::kBackground, 3, false}, {Store::kBackground, 0, true}},
     {{"2", "0"}}},
    {"the two values live in their own rows",
     {{Store::kBackground, 2, true}, {Store::kBest, 75, true}, {Store::kBackground, 1, true}, {Store::kBest, 50, false}},
     {{"2", "1"}, {"1", "75"}}},
};

TEST_F(ScoreDbTest, StoresFollowTheBestScoreAndBackgroundRules) {
    for (const StoreCase& c : kStoreCases) {
        SCOPED_TRACE(c.name);
        std::remove(DbFile().c_str());
        for (const StoreStep& step : c.steps) {
            SCOPED_TRACE(step.value);
            std::string before = dbtest::ReadBytes(DbFile());
            bool ok = step.what == Store::kBest ? ScoreDbManager::UpdateHighestScore(step.value)
                                                : ScoreDbManager::UpdateIndexOfBg(step.value);
            EXPECT_TRUE(ok);
            EXPECT_EQ(dbtest::ReadBytes(DbFile()) != before, step.writes);
        }
        EXPECT_EQ(StoredRows(), c.stored);
    }
}

TEST_F(ScoreDbTest, ReadsGiveTheStoredValues) {
    ASSERT_TRUE(ScoreDbManager::UpdateHighestScore(1234));
    ASSERT_TRUE(ScoreDbManager::UpdateIndexOfBg(3));
    int score = 0, index = 0;
    EXPECT_TRUE(ScoreDbManager::GetHighestScore(score));
    EXPECT_TRUE(ScoreDbManager::GetIndexOfBg(index));
    EXPECT_EQ(score, 1234);
    EXPECT_EQ(index, 3);
}

TEST_F(ScoreDbTest, SeveralRowsOfATypeReadAsTheLastOne) {
    ASSERT_TRUE(ScoreDbManager::CreateDataBase());
    InsertRawRow(1, "10");
    InsertRawRow(1, "30");
    InsertRawRow(1, "20");
    int score = 0;
    EXPECT_TRUE(ScoreDbManager::GetHighestScore(score));
    EXPECT_EQ(score, 20);
    EXPECT_TRUE(ScoreDbManager::UpdateHighestScore(25));
    EXPECT_EQ(StoredRows(), (Rows{{"1", "25"}, {"1", "25"}, {"1", "25"}}));
}

// A row whose value cannot be read as an int counts as present with the current value -1.
TEST_F(ScoreDbTest, UnreadableValueIsReplacedByTheNextStore) {
    for (const char* unreadable : {"NULL", "'three'", "2.5", "3000000000"}) {
        SCOPED_TRACE(unreadable);
        std::remove(DbFile().c_str());
        ASSERT_TRUE(ScoreDbManager::CreateDataBase());
        InsertRawRow(2, unreadable);
        InsertRawRow(1, unreadable);

        int index = 0;
        EXPECT_TRUE(ScoreDbManager::GetIndexOfBg(index));
        EXPECT_EQ(index, 0);
        EXPECT_TRUE(ScoreDbManager::UpdateIndexOfBg(0));  // 0 differs from -1
        EXPECT_TRUE(ScoreDbManager::UpdateHighestScore(0));  // 0 is greater than -1
        EXPECT_EQ(StoredRows(), (Rows{{"2", "0"}, {"1", "0"}}));
    }
}

// Statements that the database refuses: the store reports false and the stored value stays.
TEST_F(ScoreDbTest, RefusedWritesReportFalse) {
    {
        RawDb raw(DbFile());
        ASSERT_TRUE(raw.Exec("CREATE TABLE Score (keyId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, type INTEGER,"
                             " value INTEGER CHECK (value < 1000))"));
    }
    EXPECT_FALSE(ScoreDbManager::UpdateHighestScore(5000)) << "insert refused";
    EXPECT_EQ(StoredRows(), Rows{});
    EXPECT_TRUE(ScoreDbManager::UpdateHighestScore(500));
    EXPECT_FALSE(ScoreDbManager::UpdateHighestScore(5000)) << "update refused";
    EXPECT_EQ(StoredRows(), (Rows{{"1", "500"}}));
}

// Files and folders the store cannot use: every operation reports false, nothing crashes, and an
// existing file is left exactly as it was (nothing is deleted or written over).
struct BadHomeCase {
    const char* name;
    void (*make)(const std::string& home, const std::string& dbFile);
    // A damaged file or folder, which CreateDataBase must not replace either. An intact database
    // without the table is not damaged: CreateDataBase may give it its table.
    bool damaged;
};

void MakeFullDatabase(const std::string& dbFile) {
    RawDb raw(dbFile);
    raw.Exec("CREATE TABLE IF NOT EXISTS Score ( keyId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, type INTEGER,"
             " value INTEGER); INSERT INTO Score(type, value) VALUES (1, 4321); INSERT INTO Score(type, value)"
             " VALUES (2, 2); CREATE TABLE History(x); INSERT INTO History VALUES (zeroblob(6000))");
}

// A full database cut to size bytes, or by -size bytes when size is negative.
void MakeTruncatedDatabase(const std::string& dbFile, long size) {
    MakeFullDatabase(dbFile);
    long whole = static_cast<long>(dbtest::ReadBytes(dbFile).size());
    ASSERT_GT(whole, 3 * 4096);
    ASSERT_EQ(truncate(dbFile.c_str(), size >= 0 ? size : whole + size), 0);
}

const BadHomeCase kBadHomes[] = {
    {"random bytes", [](const std::string&, const std::string& f) { dbtest::WriteBytes(f, dbtest::NoiseBytes(9000, 3)); },
     true},
    {"truncated to its header", [](const std::string&, const std::string& f) { MakeTruncatedDatabase(f, 100); }, true},
    {"truncated inside the table", [](const std::string&, const std::string& f) { MakeTruncatedDatabase(f, 4096 + 200); },
     true},
    {"truncated by one byte", [](const std::string&, const std::string& f) { MakeTruncatedDatabase(f, -1); }, true},
    {"truncated by one page", [](const std::string&, const std::string& f) { MakeTruncatedDatabase(f, -4096); }, true},
    {"a folder where the file should be", [](const std::string&, const std::string& f) { mkdir(f.c_str(), 0700); },
     true},
    {"data folder path is a regular file",
     [](const std::string& home, const std::string&) {
         rmdir(home.c_str());
         dbtest::WriteBytes(home, "not a folder");
     },
     true},
};

TEST_F(ScoreDbTest, UnusableFilesAndFoldersFailCleanlyAndStayAsTheyWere) {
    for (const BadHomeCase& c : kBadHomes) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home_);
        mkdir(home_.c_str(), 0700);
        c.make(home_, DbFile());
        const std::string homeBefore = dbtest::ReadBytes(home_);
        const std::string fileBefore = dbtest::ReadBytes(DbFile());
        const bool fileExisted = dbtest::PathExists(DbFile());

        int score = 7, index = 7;
        EXPECT_FALSE(ScoreDbManager::GetHighestScore(score));
        EXPECT_FALSE(ScoreDbManager::GetIndexOfBg(index));
        EXPECT_FALSE(ScoreDbManager::UpdateHighestScore(100));
        EXPECT_FALSE(ScoreDbManager::UpdateIndexOfBg(1));
        if (c.damaged) {
            EXPECT_FALSE(ScoreDbManager::CreateDataBase());
        }
        EXPECT_EQ(score, 7);
        EXPECT_EQ(index, 7);

        EXPECT_EQ(dbtest::PathExists(DbFile()), fileExisted);
        EXPECT_EQ(dbtest::ReadBytes(DbFile()), fileBefore);
        EXPECT_EQ(dbtest::ReadBytes(home_), homeBefore);
        EXPECT_FALSE(dbtest::PathExists(DbFile() + "-journal"));
    }
    std::remove(home_.c_str());  // when it ended as a regular file
}

// An intact database that lacks the table (a first run killed between making the file and its table,
// or a file with other tables) gets the table on the first store: the score is kept, nothing else lost.
TEST_F(ScoreDbTest, DatabaseWithoutTheTableGetsItOnTheFirstStore) {
    struct Case {
        const char* name;
        void (*make)(const std::string& dbFile);
        Rows otherRows;
    };
    const Case cases[] = {
        {"empty file", [](const std::string& f) { dbtest::WriteBytes(f, ""); }, Rows{}},
        {"other tables only",
         [](const std::string& f) {
             RawDb raw(f);
             raw.Exec("CREATE TABLE Other(x); INSERT INTO Other VALUES (1)");
         },
         Rows{{"1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home_);
        mkdir(home_.c_str(), 0700);
        c.make(DbFile());

        int score = 7;
        EXPECT_FALSE(ScoreDbManager::GetHighestScore(score));
        EXPECT_EQ(score, 7);
        EXPECT_TRUE(ScoreDbManager::UpdateHighestScore(100));
        EXPECT_TRUE(ScoreDbManager::UpdateIndexOfBg(2));
        EXPECT_TRUE(ScoreDbManager::GetHighestScore(score));
        EXPECT_EQ(score, 100);
        EXPECT_EQ(StoredRows(), (Rows{{"1", "100"}, {"2", "2"}}));
        if (!c.otherRows.empty()) {
            RawDb raw(DbFile(), SQLITE_OPEN_READONLY);
            EXPECT_EQ(raw.Rows("SELECT x FROM Other"), c.otherRows);
        }
    }
}

// The platform keeps the last connection open for a reopen of the unchanged file; a file damaged in
// between (overwritten, or cut short, which SQLite alone would accept and write over) must still be
// seen as damaged by the next call, and left as it is.
TEST_F(ScoreDbTest, DamageBetweenCallsIsSeenByTheNextCall) {
    struct Case {
        const char* name;
        void (*damage)(const std::string& dbFile);
    };
    const Case cases[] = {
        {"overwritten with noise",
         [](const std::string& f) { dbtest::WriteBytes(f, dbtest::NoiseBytes(dbtest::ReadBytes(f).size(), 11)); }},
        {"cut short by one page",
         [](const std::string& f) {
             ASSERT_EQ(truncate(f.c_str(), static_cast<off_t>(dbtest::ReadBytes(f).size()) - 4096), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home_);
        mkdir(home_.c_str(), 0700);
        MakeFullDatabase(DbFile());
        int score = 0;
        ASSERT_TRUE(ScoreDbManager::GetHighestScore(score));
        ASSERT_EQ(score, 4321);
        ASSERT_TRUE(ScoreDbManager::UpdateHighestScore(5000));

        c.damage(DbFile());
        const std::string damaged = dbtest::ReadBytes(DbFile());
        score = 7;
        EXPECT_FALSE(ScoreDbManager::GetHighestScore(score));
        EXPECT_EQ(score, 7);
        EXPECT_FALSE(ScoreDbManager::UpdateHighestScore(9000));
        EXPECT_EQ(dbtest::ReadBytes(DbFile()), damaged);
    }
}

TEST_F(ScoreDbTest, ReadOnlyDataFolderFailsCleanly) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root, where folder permissions do not stop writes; the case "
                        "'data folder path is a regular file' covers an unusable folder instead";
    }
    ASSERT_EQ(chmod(home_.c_str(), 0500), 0);
    int score = 7;
    EXPECT_FALSE(ScoreDbManager::GetHighestScore(score));
    EXPECT_FALSE(ScoreDbManager::UpdateHighestScore(100));
    EXPECT_FALSE(ScoreDbManager::UpdateIndexOfBg(1));
    EXPECT_FALSE(ScoreDbManager::CreateDataBase());
    EXPECT_EQ(score, 7);
    EXPECT_FALSE(dbtest::PathExists(DbFile()));
}

// The score a writer process has offered and the one it knows is stored, kept in memory shared
// with the parent so that they survive the writer being killed.
struct WriterProgress {
    volatile int attempting;
    volatile int stored;
};

[[noreturn]] void StoreIncreasingScoresForever(WriterProgress* progress, int from) {
    for (int score = from;; score++) {
        progress->attempting = score;
        if (ScoreDbManager::UpdateHighestScore(score)) progress->stored = score;
    }
}

TEST_F(ScoreDbTest, KilledWriterLeavesAWholeFileWithAScoreItReached) {
    auto* progress = static_cast<WriterProgress*>(
        mmap(nullptr, sizeof(WriterProgress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(progress, MAP_FAILED);
    ASSERT_TRUE(ScoreDbManager::UpdateHighestScore(1));
    int best = 1;
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> killAfterUs(0, 25000);
    int killsWithJournal = 0;

    for (int round = 0; round < 50; round++) {
        SCOPED_TRACE(round);
        progress->attempting = best;
        progress->stored = best;
        pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) StoreIncreasingScoresForever(progress, best + 1);
        usleep(static_cast<useconds_t>(killAfterUs(random)));
        kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status));
        if (dbtest::PathExists(DbFile() + "-journal")) killsWithJournal++;

        {
            // Opening plays back a journal the writer left; then the file must be whole.
            Host::Io::Database db;
            ASSERT_EQ(db.Construct(m_strDBName, false), Host::E_SUCCESS);
            RawDb raw(DbFile());
            ASSERT_EQ(raw.Value("PRAGMA integrity_check"), "ok");
        }
        int stored = -1;
        ASSERT_TRUE(ScoreDbManager::GetHighestScore(stored));
        EXPECT_GE(stored, progress->stored) << "a score reported as stored was lost";
        EXPECT_LE(stored, progress->attempting) << "a score the writer never offered";
        EXPECT_GE(stored, best);
        EXPECT_EQ(StoredRows().size(), 1u);
        best = stored;
    }
    EXPECT_GT(best, 1) << "the writer never got to store anything before being killed";
    std::printf("best score after 50 kills: %d; kills that left a journal behind: %d\n", best, killsWithJournal);
    munmap(progress, sizeof(WriterProgress));
}

}  // namespace
