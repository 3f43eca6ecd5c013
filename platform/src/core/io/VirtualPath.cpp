// Virtual path mapping onto the resource and data folders.

#include "io/VirtualPath.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#ifndef SWISHMO_INSTALL_DATADIR
#define SWISHMO_INSTALL_DATADIR "/usr/local/share"
#endif

namespace Host {
namespace Io {
namespace detail {

namespace {

// Follows symbolic links, so a link to a folder counts; a failed stat reads as false.
bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Unset and empty variables both come back as an empty string, so callers need one test.
std::string NonEmptyEnv(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : std::string();
}

std::string ExecutableFolder() {
    char buf[4096];
    // readlink adds no terminating NUL, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// mkdir -p with mode 0700 for the folders it makes.
bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 steps over the leading slash: "/a/b" yields "/a", then "/a/b"
        // once next is npos.
        size_t next = path.find('/', pos + 1);
        partial = path.substr(0, next);
        if (!partial.empty() && !IsDirectory(partial)) {
            // EEXIST is tolerated because another process may create the folder after the check;
            // the final IsDirectory catches a plain file of that name.
            if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
        pos = next;
    }
    return IsDirectory(path);
}

// Splits the part after the root and refuses "..", empty names and NUL characters.
bool IsSafeRelativePath(const std::wstring& rest) {
    if (rest.empty()) return false;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(L'/', start);
        if (end == std::wstring::npos) end = rest.size();
        std::wstring part = rest.substr(start, end - start);
        // Only a whole part is compared, so "a..b" passes while "a/../b" is refused.
        if (part == L"..") return false;
        start = end + 1;
    }
    // MapVirtualPath converts through c_str(), which would cut the name at a NUL and open another
    // path than the one checked.
    if (rest.find(L'\0') != std::wstring::npos) return false;
    return rest.back() != L'/';
}

}  // namespace

std::string ResourceFolder() {
    std::string fromEnv = NonEmptyEnv("SWISHMO_RES_DIR");
    if (!fromEnv.empty()) return fromEnv;
    std::string beside = ExecutableFolder() + "/Res";
    if (IsDirectory(beside)) return beside;
    return std::string(SWISHMO_INSTALL_DATADIR) + "/swishmo/Res";
}

std::string HomeFolder() {
    std::string fromEnv = NonEmptyEnv("SWISHMO_HOME_DIR");
    if (!fromEnv.empty()) return fromEnv;
    std::string xdg = NonEmptyEnv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as it would shift with the working directory.
    if (!xdg.empty() && xdg[0] == '/') return xdg + "/swishmo";
    return NonEmptyEnv("HOME") + "/.local/share/swishmo";
}

result MapVirtualPath(const String& virtualPath, std::string& realPath) {
    std::wstring path(virtualPath.GetPointer(), static_cast<size_t>(virtualPath.GetLength()));
    static const std::wstring res = L"/Res/";
    static const std::wstring home = L"/Home/";
    std::string folder;
    std::wstring rest;
    // The prefix includes its closing slash, so "/Res" and "/Resx/a" do not match.
    if (path.compare(0, res.size(), res) == 0) {
        rest = path.substr(res.size());
        if (!IsSafeRelativePath(rest)) return E_ILLEGAL_ACCESS;
        folder = ResourceFolder();
    } else if (path.compare(0, home.size(), home) == 0) {
        rest = path.substr(home.size());
        // Checked before MakeFolders, so a refused path creates nothing on disk.
        if (!IsSafeRelativePath(rest)) return E_ILLEGAL_ACCESS;
        folder = HomeFolder();
        if (!IsDirectory(folder) && !MakeFolders(folder)) return E_IO;
    } else {
        return E_ILLEGAL_ACCESS;
    }
    // Written only on success: with SWISHMO_HOME_DIR=/tmp/h, "/Home/a.db" becomes "/tmp/h/a.db".
    // Subfolders within the name are not created.
    realPath = folder + "/" + String(rest.c_str()).ToUtf8();
    return E_SUCCESS;
}

}  // namespace detail
}  // namespace Io
}  // namespace Host
