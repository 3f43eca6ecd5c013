// Fuzzes the virtual path mapping. The input's first byte picks a prefix ("/Res/", "/Home/" or none,
// so the fuzzer starts inside both folders); the rest are characters, one byte each, with 0xFF taking
// the next four bytes as any wide character. Every accepted path must map to the right folder plus
// "/" plus a rest that has no ".." part and no NUL byte; a refused path leaves the output alone.

#include <cstring>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "Host/Base.h"
#include "io/VirtualPath.h"

namespace {

std::string resFolder;
std::string homeFolder;

void CheckRest(const std::string& folder, const std::string& rest, const std::string& real) {
    FUZZ_CHECK(rest.find('\0') == std::string::npos, "real path '%s' holds a NUL byte", real.c_str());
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        FUZZ_CHECK(rest.compare(start, end - start, "..") != 0, "real path '%s' has a '..' part", real.c_str());
        start = end + 1;
    }
    // What the file system makes of it: the lexically normal form stays the folder or below it.
    std::string normal = std::filesystem::path(folder + "/" + rest).lexically_normal().string();
    FUZZ_CHECK(normal.compare(0, folder.size(), folder) == 0 &&
                   (normal.size() == folder.size() || normal[folder.size()] == '/'),
               "real path '%s' normalises to '%s', out of '%s'", real.c_str(), normal.c_str(), folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char res[] = "/tmp/swishmo-fuzz-res-XXXXXX";
    char home[] = "/tmp/swishmo-fuzz-home-XXXXXX";
    FUZZ_CHECK(mkdtemp(res) && mkdtemp(home), "cannot make the scratch folders");
    resFolder = res;
    homeFolder = home;
    setenv("SWISHMO_RES_DIR", res, 1);
    setenv("SWISHMO_HOME_DIR", home, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::wstring path = data[0] % 3 == 0 ? L"/Res/" : data[0] % 3 == 1 ? L"/Home/" : L"";
    for (size_t i = 1; i < size; i++) {
        if (data[i] == 0xFF && i + 4 < size) {
            uint32_t c = 0;
            std::memcpy(&c, data + i + 1, 4);
            path.push_back(static_cast<wchar_t>(c));
            i += 4;
        } else {
            path.push_back(static_cast<wchar_t>(data[i]));
        }
    }
    Host::String virtualPath;
    for (wchar_t c : path) virtualPath.Append(c);
    std::string real = "untouched";
    Host::result r = Host::Io::detail::MapVirtualPath(virtualPath, real);
    if (r != Host::E_SUCCESS) {
        FUZZ_CHECK(real == "untouched", "a refused path set the output to '%s'", real.c_str());
        return 0;
    }
    const bool home = path.compare(0, 6, L"/Home/") == 0;
    FUZZ_CHECK(home || path.compare(0, 5, L"/Res/") == 0, "a path outside both folders was accepted as '%s'",
               real.c_str());
    const std::string folder = home ? homeFolder : resFolder;
    FUZZ_CHECK(real.compare(0, folder.size() + 1, folder + "/") == 0, "'%s' does not lie in '%s'", real.c_str(),
               folder.c_str());
    CheckRest(folder, real.substr(folder.size() + 1), real);
    return 0;
}
