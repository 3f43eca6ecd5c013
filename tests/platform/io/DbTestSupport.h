// Test support for the database tests: a fresh data folder per test (SWISHMO_HOME_DIR), file
// snapshots, and a raw SQLite connection to look at and prepare files behind Host::Io's back.
// Depends on GoogleTest, SQLite and the C++17 filesystem library.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace dbtest {

/// Reads a whole regular file; empty when there is none.
inline std::string ReadBytes(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool PathExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

/// Bytes that are not a database: a fixed pseudo-random pattern.
inline std::string NoiseBytes(size_t count, unsigned seed) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; i++) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 16);
    }
    return bytes;
}

/// A plain SQLite connection, for preparing and inspecting files as another program would.
class RawDb {
public:
    explicit RawDb(const std::string& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    bool IsOpen() const { return db_ != nullptr; }

    bool Exec(const std::string& sql) {
        return db_ && sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    /// Every row of a query, each value as text ("NULL" for a NULL); one row {"ERROR"} on failure.
    std::vector<std::vector<std::string>> Rows(const std::string& sql) {
        std::vector<std::vector<std::string>> rows;
        sqlite3_stmt* stmt = nullptr;
        if (!db_ || sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return {{"ERROR"}};
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(stmt); c++) {
                const unsigned char* text = sqlite3_column_text(stmt, c);
                row.push_back(sqlite3_column_type(stmt, c) == SQLITE_NULL ? "NULL"
                                                                          : reinterpret_cast<const char*>(text));
            }
            rows.push_back(row);
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) return {{"ERROR"}};
        return rows;
    }

    /// The first value of the first row, or "ERROR" / "NONE".
    std::string Value(const std::string& sql) {
        auto rows = Rows(sql);
        if (rows.empty()) return "NONE";
        return rows[0].empty() ? "NONE" : rows[0][0];
    }

    sqlite3* Handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

/// Gives every test its own empty data folder, removed again afterwards.
class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/swishmo-db-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        home_ = folder;
        setenv("SWISHMO_HOME_DIR", home_.c_str(), 1);
    }

    void TearDown() override {
        std::error_code ignored;
        chmod(home_.c_str(), 0700);
        std::filesystem::remove_all(home_, ignored);
    }

    /// The real path of a file in the data folder.
    std::string HomeFile(const std::string& name) const { return home_ + "/" + name; }

    std::string home_;
};

}  // namespace dbtest
