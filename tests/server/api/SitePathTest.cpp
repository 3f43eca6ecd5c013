// The site's paths: tricks to leave the folder are refused before any file is opened, and names that
// carry a content hash are told apart from the rest.

#include <gtest/gtest.h>

#include "http/Site.h"

using namespace swishmo::server;

TEST(SitePath, RefusesTricks) {
    for (const char* target : {"/../etc/passwd", "/a/../../x", "/%2e%2e/x", "/%2E%2e/x", "/.%2e/x", "/a%2fb",
                               "/a%2F..%2Fb", "/a%5cb", "/a\\b", "/a%00b", "/a%", "/a%g0", "/./x", "/a/.",
                               "relative", "", "/a%0ab"}) {
        std::string path;
        EXPECT_FALSE(Site::DecodeSafePath(target, path)) << target;
    }
}

TEST(SitePath, DecodesOrdinaryPaths) {
    struct Case {
        const char* target;
        const char* path;
    } cases[] = {{"/", "/"}, {"/index.html?v=1", "/index.html"}, {"/a%20b.png", "/a b.png"}, {"/x/y.js#z", "/x/y.js"}};
    for (const Case& c : cases) {
        std::string path;
        EXPECT_TRUE(Site::DecodeSafePath(c.target, path)) << c.target;
        EXPECT_EQ(path, c.path);
    }
}

TEST(SitePath, KnowsHashedNamesAndTypes) {
    EXPECT_TRUE(Site::HasContentHash("/swishmo.3f2a9c1d.js"));
    EXPECT_TRUE(Site::HasContentHash("app.0123456789abcdef.wasm"));
    EXPECT_FALSE(Site::HasContentHash("/index.html"));
    EXPECT_FALSE(Site::HasContentHash("/swishmo.3f2a9c1.js"));  // 7 digits
    EXPECT_FALSE(Site::HasContentHash("/a.3f2a9c1d/index.html"));  // in a folder's name, not the file's
    EXPECT_FALSE(Site::HasContentHash("/icon.deadbeefzz.png"));
    EXPECT_EQ(Site::ContentTypeFor("/a/index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(Site::ContentTypeFor("/x.WASM"), "application/wasm");
    EXPECT_EQ(Site::ContentTypeFor("/x.unknown"), "application/octet-stream");
}
