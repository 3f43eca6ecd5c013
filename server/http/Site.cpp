// The site's files (http/Site.h).

#include "http/Site.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>

namespace swishmo {
namespace server {

namespace {

constexpr off_t kMaxSiteFile = 256LL << 20;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    // Serve passes a path already resolved by Resolve, so a link in its last place means the file
    // was swapped since, and O_NOFOLLOW refuses it. The checks below use the open descriptor and
    // so concern the very file that is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxSiteFile) {
        ::close(fd);
        return false;
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::read(fd, &out[done], out.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(done);
    // A file that shrank while being read, or a failed read, gives false; an empty file gives true
    // with an empty body.
    return done == static_cast<size_t>(st.st_size);
}

/// True when Accept-Encoding lists coding with a q above zero.
bool Accepts(const std::string& acceptEncoding, const std::string& coding) {
    std::string list = Lower(acceptEncoding);
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t semi = item.find(';');
        std::string name = item.substr(0, semi);
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        // For "gzip;q=0, br" the coding gzip is refused, as atof gives 0, while br has no q and is
        // accepted. The first item with the name decides.
        if (name == coding) {
            if (semi == std::string::npos) return true;
            std::string params = item.substr(semi + 1);
            size_t q = params.find("q=");
            if (q == std::string::npos) return true;
            return std::atof(params.c_str() + q + 2) > 0;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return false;
}

Response NotFound() {
    Response r;
    r.status = 404;
    r.body = "{\"error\":\"not_found\",\"message\":\"There is no such page.\"}";
    return r;
}

Response BadPath() {
    Response r;
    r.status = 400;
    r.body = "{\"error\":\"bad_path\",\"message\":\"That address is not allowed.\"}";
    return r;
}

}  // namespace

Site::Site(const std::string& root) {
    if (root.empty()) return;
    char real[PATH_MAX];
    // root_ must be a resolved path, since Resolve compares it with the start of other resolved
    // paths. A root that cannot be resolved leaves it empty, and Enabled is then false.
    if (::realpath(root.c_str(), real)) root_ = real;
}

bool Site::DecodeSafePath(const std::string& target, std::string& path) {
    // The query is cut off before decoding, so an encoded question mark stays part of the name:
    // "/a%3Fb?x=1" gives "/a?b". On success path starts with a slash and so is not empty, which
    // Serve relies on when it calls back().
    std::string raw = target.substr(0, target.find_first_of("?#"));
    if (raw.empty() || raw[0] != '/') return false;
    path.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '%') {
            if (i + 2 >= raw.size()) return false;
            int hi = HexValue(raw[i + 1]), lo = HexValue(raw[i + 2]);
            if (hi < 0 || lo < 0) return false;
            c = static_cast<char>(hi * 16 + lo);
            // An encoded dot, slash or backslash is only ever a way round the checks below.
            if (c == '.' || c == '/' || c == '\\') return false;
            i += 2;
        }
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
        // and be refused as control characters.
        if (c == '\0' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
        path += c;
    }
    // No segment may be "." or ".." (or hide a dot-dot in it at all).
    if (path.find("..") != std::string::npos) return false;
    if (path.find("/./") != std::string::npos || (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0))
        return false;
    return true;
}

std::string Site::ContentTypeFor(const std::string& name) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".wasm", "application/wasm"},          {".json", "application/json"},
        {".webmanifest", "application/manifest+json"}, {".png", "image/png"},
        {".svg", "image/svg+xml"},              {".ico", "image/x-icon"},
        {".jpg", "image/jpeg"},                 {".txt", "text/plain; charset=utf-8"},
        {".data", "application/octet-stream"},  {".wav", "audio/wav"},
        {".mp3", "audio/mpeg"},                 {".ttf", "font/ttf"},
        {".woff2", "font/woff2"},               {".replay", "application/x-swishmo-replay"},
    };
    std::string lower = Lower(name);
    for (const auto& t : kTypes) {
        size_t n = std::char_traits<char>::length(t.first);
        if (lower.size() >= n && lower.compare(lower.size() - n, n, t.first) == 0) return t.second;
    }
    return "application/octet-stream";
}

bool Site::HasContentHash(const std::string& name) {
    std::string base = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    // Looks at the parts between two dots: "app.0123abcd.js" has eight hex digits there and
    // counts, "app.js" has no such part, and "app.1234567.js" is one digit short.
    for (size_t dot = base.find('.'); dot != std::string::npos; dot = base.find('.', dot + 1)) {
        size_t end = base.find('.', dot + 1);
        if (end == std::string::npos) return false;
        size_t length = end - dot - 1;
        if (length < 8) continue;
        bool hex = true;
        for (size_t i = dot + 1; i < end && hex; ++i) hex = std::isxdigit(static_cast<unsigned char>(base[i])) != 0;
        if (hex) return true;
    }
    return false;
}

bool Site::Resolve(const std::string& relative, std::string& real) const {
    std::string joined = root_ + relative;
    char buf[PATH_MAX];
    if (!::realpath(joined.c_str(), buf)) return false;
    // The slash after the root is part of the comparison below: with the root "/srv/site", the
    // file "/srv/site-old/a" is refused.
    real = buf;
    // The resolved file must stay inside the site, whatever links lie on the way.
    if (real.compare(0, root_.size() + 1, root_ + "/") != 0) return false;
    struct stat st;
    return ::stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Response Site::Serve(const Request& request) const {
    if (!Enabled()) return NotFound();
    if (request.method != "GET" && request.method != "HEAD") {
        Response r;
        r.status = 405;
        r.AddHeader("Allow", "GET, HEAD");
        r.body = "{\"error\":\"method_not_allowed\",\"message\":\"Pages can only be read.\"}";
        return r;
    }
    std::string path;
    if (!DecodeSafePath(request.target, path)) return BadPath();
    // A folder asked for without the closing slash gets no index.html; it is not a regular file,
    // so Resolve fails and the answer is 404.
    if (path.back() == '/') path += "index.html";
    std::string file;
    if (!Resolve(path, file)) return NotFound();

    Response r;
    // Taken from the plain file, so a chosen .br or .gz sibling keeps the type of what it unpacks
    // to.
    r.contentType = ContentTypeFor(file);
    std::string chosen = file, encoding;
    std::string accept = request.Header("accept-encoding");
    bool hasSibling = false;
    for (const char* coding : {"br", "gzip"}) {
        std::string sibling;
        std::string suffix = std::string(".") + (std::string(coding) == "gzip" ? "gz" : coding);
        if (!Resolve(path + suffix, sibling)) continue;
        // Set even when the client does not accept the sibling: the plain answer needs Vary too,
        // or a cache could hand a stored form to a client that asked for another.
        hasSibling = true;
        // br is tried first and the first accepted coding stays, so q values above zero do not
        // rank the two.
        if (encoding.empty() && Accepts(accept, coding)) {
            chosen = sibling;
            encoding = coding;
        }
    }
    // Read for HEAD as well, since the front needs the body's length.
    if (!ReadWholeFile(chosen, r.body)) return NotFound();
    if (!encoding.empty()) r.AddHeader("Content-Encoding", encoding);
    if (hasSibling) r.AddHeader("Vary", "Accept-Encoding");
    // A name with a content hash changes when the content does, so it may be kept for 31536000
    // seconds, which is 365 days. With no-cache a copy may be stored but must be checked again
    // before use.
    r.AddHeader("Cache-Control", HasContentHash(file) ? "public, max-age=31536000, immutable" : "no-cache");
    r.AddHeader("X-Content-Type-Options", "nosniff");
    r.headOnly = request.method == "HEAD";
    return r;
}

}  // namespace server
}  // namespace swishmo
