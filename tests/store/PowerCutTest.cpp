// A save that has returned survives a power cut, and the file stays an ordinary SQLite file.
// The power cut: while a session of saves runs on the real store code, a recording VFS (made this
// process's default, forwarding to SQLite's unix VFS) logs every create, write, truncate, sync and
// delete in the save folder, and every folder sync; then, at every point of that log, the folder is
// rebuilt as a cut there could leave the disk, and the game's start is run on it.

#include "store/ScoreDbManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <map>
#include <set>
#include <sqlite3.h>
#include <string>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Host/Io.h"
#include "platform/io/DbTestSupport.h"

using dbtest::RawDb;

namespace {

// ---- The write log ----------------------------------------------------------------------------

enum class Step { Create, Write, Truncate, Sync, Delete, FolderSync, SaveStarted, SaveReturned };

struct LogEntry {
    Step step;
    std::string name;  // file name inside the save folder
    long long offset = 0;  // Write: where; Truncate: the new size
    std::string bytes;     // Write: what
    int save = 0;          // SaveStarted / SaveReturned: which save of the session
};

struct Recorder {
    std::string folder;  // only files directly in it are logged
    std::vector<LogEntry> log;
};

Recorder* recorder = nullptr;

// The name of path inside the recorded folder, or empty when it is elsewhere.
std::string NameInFolder(const char* path) {
    if (!recorder || !path) return std::string();
    std::string p = path;
    std::string prefix = recorder->folder + "/";
    if (p.compare(0, prefix.size(), prefix) != 0) return std::string();
    std::string name = p.substr(prefix.size());
    return name.find('/') == std::string::npos ? name : std::string();
}

void Log(Step step, const std::string& name, long long offset = 0, std::string bytes = std::string()) {
    if (recorder && !name.empty()) recorder->log.push_back({step, name, offset, std::move(bytes), 0});
}

// ---- The recording VFS ------------------------------------------------------------------------

sqlite3_vfs* unixVfs = nullptr;

struct LoggedFile {
    sqlite3_file base;
    sqlite3_file* real;  // the unix VFS's file, stored right after this struct
    const char* path;    // SQLite keeps the name valid until xClose
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<LoggedFile*>(f)->real; }
std::string NameOf(sqlite3_file* f) { return NameInFolder(reinterpret_cast<LoggedFile*>(f)->path); }

int FileClose(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int FileRead(sqlite3_file* f, void* out, int n, sqlite3_int64 at) { return Real(f)->pMethods->xRead(Real(f), out, n, at); }
int FileWrite(sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
    int rc = Real(f)->pMethods->xWrite(Real(f), data, n, at);
    if (rc == SQLITE_OK) Log(Step::Write, NameOf(f), at, std::string(static_cast<const char*>(data), n));
    return rc;
}
int FileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    int rc = Real(f)->pMethods->xTruncate(Real(f), size);
    if (rc == SQLITE_OK) Log(Step::Truncate, NameOf(f), size);
    return rc;
}
// Logged before it runs: the unix VFS syncs a new journal's folder inside the same call, after the file.
int FileSync(sqlite3_file* f, int flags) {
    Log(Step::Sync, NameOf(f));
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int FileLock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int FileUnlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int FileReserved(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int FileSectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int FileCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int FileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int FileShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void FileShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int FileShmUnmap(sqlite3_file* f, int remove) { return Real(f)->pMethods->xShmUnmap(Real(f), remove); }
int FileFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) { return Real(f)->pMethods->xFetch(Real(f), at, n, out); }
int FileUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), at, p); }

const sqlite3_io_methods kLoggedMethods = {
    3,          FileClose,  FileRead,        FileWrite,      FileTruncate,   FileSync,     FileSize,
    FileLock,   FileUnlock, FileReserved,    FileControl,    FileSectorSize, FileCharacteristics,
    FileShmMap, FileShmLock, FileShmBarrier, FileShmUnmap,   FileFetch,      FileUnfetch,
};

int VfsOpen(sqlite3_vfs*, const char* path, sqlite3_file* file, int flags, int* outFlags) {
    auto* f = reinterpret_cast<LoggedFile*>(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->path = path;
    std::string name = NameInFolder(path);
    bool existed = !name.empty() && access(path, F_OK) == 0;
    int rc = unixVfs->xOpen(unixVfs, path, f->real, flags, outFlags);
    if (rc != SQLITE_OK || !f->real->pMethods) {
        file->pMethods = nullptr;
        return rc;
    }
    file->pMethods = &kLoggedMethods;
    if (!existed && (flags & SQLITE_OPEN_CREATE)) Log(Step::Create, name);
    return SQLITE_OK;
}

// Logged before it runs: a folder sync asked for with it comes after the unlink.
int VfsDelete(sqlite3_vfs*, const char* path, int syncDir) {
    std::string name = NameInFolder(path);
    if (!name.empty() && access(path, F_OK) == 0) Log(Step::Delete, name);
    return unixVfs->xDelete(unixVfs, path, syncDir);
}

int VfsAccess(sqlite3_vfs*, const char* path, int flags, int* out) { return unixVfs->xAccess(unixVfs, path, flags, out); }
int VfsFullPathname(sqlite3_vfs*, const char* path, int n, char* out) {
    return unixVfs->xFullPathname(unixVfs, path, n, out);
}
int VfsRandomness(sqlite3_vfs*, int n, char* out) { return unixVfs->xRandomness(unixVfs, n, out); }
int VfsSleep(sqlite3_vfs*, int us) { return unixVfs->xSleep(unixVfs, us); }
int VfsCurrentTime(sqlite3_vfs*, double* out) { return unixVfs->xCurrentTime(unixVfs, out); }
int VfsLastError(sqlite3_vfs*, int n, char* out) { return unixVfs->xGetLastError(unixVfs, n, out); }
int VfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return unixVfs->xCurrentTimeInt64(unixVfs, out); }

// The unix VFS syncs a folder by opening it through this system call and fsyncing the descriptor
// at once; every folder sync passes here.
using OpenDirectoryFn = int (*)(const char*, int*);
sqlite3_syscall_ptr realOpenDirectory = nullptr;

int LoggedOpenDirectory(const char* path, int* fd) {
    Log(Step::FolderSync, NameInFolder(path));
    return reinterpret_cast<OpenDirectoryFn>(realOpenDirectory)(path, fd);
}

sqlite3_vfs loggedVfs;

// Makes the recording VFS the default of this process for the life of one test.
class RecordingVfs {
public:
    RecordingVfs() {
        unixVfs = sqlite3_vfs_find("unix");
        if (!unixVfs) return;
        loggedVfs = sqlite3_vfs{};
        loggedVfs.iVersion = 2;
        loggedVfs.szOsFile = static_cast<int>(sizeof(LoggedFile)) + unixVfs->szOsFile;
        loggedVfs.mxPathname = unixVfs->mxPathname;
        loggedVfs.zName = "swishmo-recording";
        loggedVfs.xOpen = VfsOpen;
        loggedVfs.xDelete = VfsDelete;
        loggedVfs.xAccess = VfsAccess;
        loggedVfs.xFullPathname = VfsFullPathname;
        loggedVfs.xRandomness = VfsRandomness;
        loggedVfs.xSleep = VfsSleep;
        loggedVfs.xCurrentTime = VfsCurrentTime;
        loggedVfs.xGetLastError = VfsLastError;
        loggedVfs.xCurrentTimeInt64 = VfsCurrentTimeInt64;
        realOpenDirectory = unixVfs->xGetSystemCall(unixVfs, "openDirectory");
        hooked_ = realOpenDirectory &&
                  unixVfs->xSetSystemCall(unixVfs, "openDirectory",
                                          reinterpret_cast<sqlite3_syscall_ptr>(LoggedOpenDirectory)) == SQLITE_OK &&
                  sqlite3_vfs_register(&loggedVfs, 1) == SQLITE_OK;
    }
    ~RecordingVfs() {
        if (!unixVfs) return;
        sqlite3_vfs_unregister(&loggedVfs);
        sqlite3_vfs_register(unixVfs, 1);
        if (realOpenDirectory) unixVfs->xSetSystemCall(unixVfs, "openDirectory", realOpenDirectory);
    }
    bool Ready() const { return hooked_; }

private:
    bool hooked_ = false;
};

// ---- The disk a power cut leaves --------------------------------------------------------------

// What became of the writes to each file since its last sync.
enum class DataFate { Lost, Kept, Torn };
// What became of the folder's entries (creations, deletions) since its last sync.
enum class EntryFate { Undone, Kept };

struct FileData {
    std::string synced;   // as of its last sync
    std::string current;  // with every write since
    std::vector<const LogEntry*> pending;
};

void Apply(std::string& bytes, const LogEntry& e, size_t keep) {
    if (e.step == Step::Truncate) {
        bytes.resize(static_cast<size_t>(e.offset));
        return;
    }
    size_t at = static_cast<size_t>(e.offset);
    if (bytes.size() < at + keep) bytes.resize(at + keep, '\0');
    bytes.replace(at, keep, e.bytes, 0, keep);
}

// The save folder as the log up to some point left it: files by inode, names by folder entry.
struct Disk {
    std::vector<FileData> files;
    std::map<std::string, size_t> names;
    std::map<std::string, size_t> syncedNames;

    void Play(const LogEntry& e) {
        switch (e.step) {
            case Step::Create:
                files.emplace_back();
                names[e.name] = files.size() - 1;
                break;
            case Step::Write:
            case Step::Truncate: {
                FileData& f = files.at(names.at(e.name));
                Apply(f.current, e, e.bytes.size());
                f.pending.push_back(&e);
                break;
            }
            case Step::Sync: {
                FileData& f = files.at(names.at(e.name));
                f.synced = f.current;
                f.pending.clear();
                break;
            }
            case Step::Delete:
                names.erase(e.name);
                break;
            case Step::FolderSync:
                syncedNames = names;
                break;
            default:
                break;
        }
    }

    // The bytes of one file after the cut: torn keeps the unsynced writes but only the first half of
    // the last one (a sector written part-way).
    static std::string After(const FileData& f, DataFate fate) {
        if (fate == DataFate::Lost) return f.synced;
        if (fate == DataFate::Kept) return f.current;
        size_t last = f.pending.size();
        while (last > 0 && f.pending[last - 1]->step != Step::Write) last--;
        std::string bytes = f.synced;
        for (size_t i = 0; i < f.pending.size(); i++) {
            const LogEntry& e = *f.pending[i];
            Apply(bytes, e, i + 1 == last ? (e.bytes.size() + 1) / 2 : e.bytes.size());
        }
        return bytes;
    }

    std::map<std::string, std::string> Rebuilt(DataFate data, EntryFate entries) const {
        std::map<std::string, std::string> out;
        for (const auto& [name, id] : entries == EntryFate::Undone ? syncedNames : names)
            out[name] = After(files[id], data);
        return out;
    }
};

// ---- The session ------------------------------------------------------------------------------

// What the game reads back: the background and the best score, -1 where none is stored.
struct Saved {
    int background = -1;
    int best = -1;
    bool operator==(const Saved& o) const { return background == o.background && best == o.best; }
};

std::string Describe(const Saved& s) {
    return "background " + std::to_string(s.background) + ", best " + std::to_string(s.best);
}

Saved ReadAsTheGameStarts() {
    Saved s;
    ScoreDbManager::GetIndexOfBg(s.background);
    ScoreDbManager::GetHighestScore(s.best);
    return s;
}

struct Save {
    bool background;
    int value;
};

// A dozen saves as play makes them: backgrounds chosen and best scores reached, with the results
// screen reading the best score in between.
const std::vector<Save> kSession = {
    {true, 1},  {false, 75},  {false, 125}, {true, 3},  {false, 200}, {true, 0},
    {false, 350}, {true, 2},  {false, 400}, {false, 575}, {true, 1},  {false, 650},
};

std::string StepName(Step s) {
    static const char* names[] = {"create", "write", "truncate", "sync", "delete", "folder sync", "save started",
                                  "save returned"};
    return names[static_cast<int>(s)];
}

class PowerCutTest : public dbtest::TempHomeTest {
protected:
    std::string DbFile() const { return HomeFile("Swishmo.Db"); }

    // Runs the session with the folder's writes logged; states[k] is what the game had after save k.
    std::vector<Saved> RunRecordedSession(Recorder& rec) {
        rec.folder = home_;
        recorder = &rec;
        std::vector<Saved> states(1);
        Saved now;
        int ignored = 0;
        ScoreDbManager::GetIndexOfBg(ignored);  // the game's start makes the file
        for (size_t k = 0; k < kSession.size(); k++) {
            const Save& save = kSession[k];
            (save.background ? now.background : now.best) = save.value;
            states.push_back(now);
            rec.log.push_back({Step::SaveStarted, "", 0, "", static_cast<int>(k + 1)});
            bool stored = save.background ? ScoreDbManager::UpdateIndexOfBg(save.value)
                                          : ScoreDbManager::UpdateHighestScore(save.value);
            rec.log.push_back({Step::SaveReturned, "", 0, "", static_cast<int>(k + 1)});
            EXPECT_TRUE(stored) << "save " << k + 1;
            ScoreDbManager::GetHighestScore(ignored);
        }
        recorder = nullptr;
        EXPECT_EQ(ReadAsTheGameStarts(), now);
        return states;
    }
};

// Writes a rebuilt folder; empty on failure.
std::string WriteFolder(const std::string& parent, int n, const std::map<std::string, std::string>& files) {
    std::string dir = parent + "/disk-" + std::to_string(n);
    if (mkdir(dir.c_str(), 0700) != 0) return std::string();
    for (const auto& [name, bytes] : files) dbtest::WriteBytes(dir + "/" + name, bytes);
    return dir;
}

TEST_F(PowerCutTest, NoReturnedSaveIsLostAndTheFileStaysWholeWhereverThePowerFails) {
    RecordingVfs vfs;
    ASSERT_TRUE(vfs.Ready()) << "SQLite's unix VFS could not be wrapped";
    Recorder rec;
    std::vector<Saved> states = RunRecordedSession(rec);
    ASSERT_FALSE(HasFailure());

    // The rebuilt folders go to memory where there is a tmpfs: the checks play back journals.
    const char* shm = "/dev/shm";
    std::string parent = (access(shm, W_OK) == 0 ? std::string(shm) : std::string("/tmp")) + "/swishmo-cut-XXXXXX";
    ASSERT_NE(mkdtemp(parent.data()), nullptr);
    const std::string home = home_;

    Disk disk;
    // A disk is checked once for each range of states it may hold (a save returned turns the same disk
    // into a new case).
    std::set<std::tuple<int, int, std::map<std::string, std::string>>> checked;
    int started = 0, returned = 0, cutPoints = 0, failures = 0;
    for (size_t i = 0; i <= rec.log.size(); i++) {
        if (i > 0) {
            const LogEntry& e = rec.log[i - 1];
            disk.Play(e);
            if (e.step == Step::SaveStarted) started = e.save;
            if (e.step == Step::SaveReturned) returned = e.save;
        }
        cutPoints++;
        for (DataFate data : {DataFate::Lost, DataFate::Kept, DataFate::Torn}) {
            for (EntryFate entries : {EntryFate::Undone, EntryFate::Kept}) {
                auto files = disk.Rebuilt(data, entries);
                if (!checked.insert({returned, started, files}).second) continue;
                std::string where = "cut after log entry " + std::to_string(i) +
                                    (i ? " (" + StepName(rec.log[i - 1].step) + (rec.log[i - 1].name.empty() ? "" : " " + rec.log[i - 1].name) + ")" : "") +
                                    ", unsynced writes " + (data == DataFate::Lost ? "lost" : data == DataFate::Kept ? "kept" : "torn") +
                                    ", unsynced folder entries " + (entries == EntryFate::Undone ? "undone" : "kept");
                std::string dir = WriteFolder(parent, static_cast<int>(checked.size()), files);
                ASSERT_FALSE(dir.empty());
                setenv("SWISHMO_HOME_DIR", dir.c_str(), 1);
                Saved seen = ReadAsTheGameStarts();
                bool had = false;
                for (int k = returned; k <= started; k++) had = had || states[k] == seen;
                std::string integrity = RawDb(dir + "/Swishmo.Db").Value("PRAGMA integrity_check");
                // The game goes on: a new best is kept on the rebuilt disk.
                int next = (seen.best < 0 ? 0 : seen.best) + 1000, back = -1;
                bool goesOn = ScoreDbManager::UpdateHighestScore(next) && ScoreDbManager::GetHighestScore(back) &&
                              back == next;
                if ((!had || integrity != "ok" || !goesOn) && ++failures <= 5) {
                    ADD_FAILURE() << where << ": read " << Describe(seen) << ", integrity " << integrity
                                  << (goesOn ? "" : ", a new best is not kept") << "; after save " << returned
                                  << " had returned the game had " << Describe(states[returned]);
                }
                std::error_code ignored;
                std::filesystem::remove_all(dir, ignored);
            }
        }
    }
    setenv("SWISHMO_HOME_DIR", home.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(parent, ignored);
    std::printf("power cut: %zu log entries, %d cut points, %zu distinct rebuilt disks checked\n", rec.log.size(),
                cutPoints, checked.size());
    RecordProperty("rebuilt_disks", static_cast<int>(checked.size()));
    EXPECT_EQ(failures, 0) << "of " << checked.size() << " rebuilt disks (the first five are shown above)";
}

// The folder's entries and the file's header bytes 18 and 19 (write and read format: 1 = rollback
// journal, 2 = WAL).
struct FileShape {
    std::vector<std::string> entries;
    int writeFormat = 0;
    int readFormat = 0;
};

FileShape ShapeOf(const std::string& folder, const std::string& file) {
    FileShape shape;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) shape.entries.push_back(entry.path().filename());
    std::string bytes = dbtest::ReadBytes(file);
    if (bytes.size() >= 100) {
        shape.writeFormat = static_cast<unsigned char>(bytes[18]);
        shape.readFormat = static_cast<unsigned char>(bytes[19]);
    }
    return shape;
}

// The sqlite3 command-line tool's output for one statement, or "NO TOOL".
std::string RunSqliteTool(const std::string& file, const std::string& sql) {
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) return "NO TOOL";
    std::string command = "sqlite3 '" + file + "' '" + sql + "' 2>&1";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return "NO TOOL";
    std::string text;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, out)) text += buffer;
    pclose(out);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The previous versions opened the file with SQLite's defaults: journal mode DELETE, synchronous FULL.
class PreviousVersion : public RawDb {
public:
    explicit PreviousVersion(const std::string& path) : RawDb(path) { Exec("PRAGMA synchronous=FULL"); }
};

TEST_F(PowerCutTest, TheSaveStaysOnePlainFileThatPreviousVersionsAndTheSqliteToolShare) {
    // Written by this version, then by the previous one and the tool, then by this version again.
    ASSERT_TRUE(ScoreDbManager::UpdateIndexOfBg(2));
    ASSERT_TRUE(ScoreDbManager::UpdateHighestScore(300));
    FileShape shape = ShapeOf(home_, DbFile());
    EXPECT_EQ(shape.entries, std::vector<std::string>{"Swishmo.Db"});
    EXPECT_EQ(shape.writeFormat, 1);
    EXPECT_EQ(shape.readFormat, 1);
    {
        PreviousVersion old(DbFile());
        EXPECT_EQ(old.Value("PRAGMA journal_mode"), "delete");
        EXPECT_EQ(old.Value("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(old.Value("SELECT value FROM Score WHERE type = 1"), "300");
        ASSERT_TRUE(old.Exec("BEGIN IMMEDIATE; UPDATE Score SET value = 450 WHERE type = 1; COMMIT"));
    }
    int best = -1;
    ASSERT_TRUE(ScoreDbManager::GetHighestScore(best));
    EXPECT_EQ(best, 450);
    ASSERT_TRUE(ScoreDbManager::UpdateHighestScore(500));
    std::string tool = RunSqliteTool(DbFile(), "SELECT type, value FROM Score ORDER BY keyId");
    if (tool != "NO TOOL") {
        EXPECT_EQ(tool, "2|2\n1|500");
        EXPECT_EQ(RunSqliteTool(DbFile(), "UPDATE Score SET value = 3 WHERE type = 2"), "");
        int background = -1;
        ASSERT_TRUE(ScoreDbManager::GetIndexOfBg(background));
        EXPECT_EQ(background, 3);
    }

    // Made by the previous version, then kept by this one.
    std::string older = HomeFile("Older.Db");
    {
        PreviousVersion old(older);
        ASSERT_TRUE(old.Exec(std::string(table_DownLoaderItem, table_DownLoaderItem + wcslen(table_DownLoaderItem))));
        ASSERT_TRUE(old.Exec("INSERT INTO Score(type, value) VALUES (1, 75), (2, 1)"));
    }
    ASSERT_EQ(std::rename(DbFile().c_str(), HomeFile("Newer.Db").c_str()), 0);
    ASSERT_EQ(std::rename(older.c_str(), DbFile().c_str()), 0);
    ASSERT_TRUE(ScoreDbManager::GetHighestScore(best));
    EXPECT_EQ(best, 75);
    ASSERT_TRUE(ScoreDbManager::UpdateHighestScore(125));
    ASSERT_TRUE(ScoreDbManager::UpdateIndexOfBg(0));
    {
        PreviousVersion old(DbFile());
        EXPECT_EQ(old.Value("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(old.Rows("SELECT type, value FROM Score ORDER BY keyId"),
                  (std::vector<std::vector<std::string>>{{"1", "125"}, {"2", "0"}}));
    }
    shape = ShapeOf(home_, DbFile());
    std::sort(shape.entries.begin(), shape.entries.end());
    EXPECT_EQ(shape.entries, (std::vector<std::string>{"Newer.Db", "Swishmo.Db"}));
    EXPECT_EQ(shape.writeFormat, 1);
    EXPECT_EQ(shape.readFormat, 1);
}

}  // namespace
