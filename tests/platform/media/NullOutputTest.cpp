// Output nobody sees or hears must take what the real backends take: every picture of the build has
// the size its real decode has, a picture's header is read strictly, and a silent clip opens exactly
// the files the mixer opens (the build's clips, hand-made WAV and MP3 files, and ones it refuses).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graphics/NullRaster.h"
#include "media/ClipBackend.h"
#include "media/PictureDecoder.h"
#include "platform/media/SoundClipFiles.h"

using namespace Host;

namespace {

// Returns bare file names, not paths, in whatever order the folder lists them, and does not enter
// subfolders. With SWISHMO_RES_DIR unset the list is empty, so callers check a minimum count
// before looping.
std::vector<std::string> ResourceFiles(const std::vector<std::string>& extensions) {
    std::vector<std::string> names;
    const char* res = std::getenv("SWISHMO_RES_DIR");
    if (!res) return names;
    for (const auto& entry : std::filesystem::directory_iterator(res)) {
        std::string extension = entry.path().extension();
        // The comparison is case-sensitive, which is why a caller that wants both spellings passes
        // ".mp3" and ".MP3".
        for (const std::string& wanted : extensions) {
            if (entry.is_regular_file() && extension == wanted) names.push_back(entry.path().filename());
        }
    }
    return names;
}

TEST(NullOutputTest, EveryPictureHasTheSizeOfItsRealDecode) {
    std::vector<std::string> pictures = ResourceFiles({".png"});
    // Without this floor an empty or unset resource folder would let the loop below run zero times
    // and pass.
    ASSERT_GE(pictures.size(), 22u);
    for (const std::string& name : pictures) {
        SCOPED_TRACE(name);
        for (auto format : {Graphics::BITMAP_PIXEL_FORMAT_RGB565, Graphics::BITMAP_PIXEL_FORMAT_ARGB8888}) {
            // Each format gets its own decode pair, because the pixel format is compared along
            // with the width and height.
            result whyReal = E_SUCCESS, whySize = E_SUCCESS;
            std::unique_ptr<Graphics::Bitmap> real(Media::detail::DecodePicture("/Res/" + name, format, 1, whyReal));
            std::unique_ptr<Graphics::Bitmap> sized(Media::detail::DecodePictureSize("/Res/" + name, format, whySize));
            ASSERT_NE(real, nullptr);
            ASSERT_NE(sized, nullptr);
            EXPECT_EQ(sized->GetWidth(), real->GetWidth());
            EXPECT_EQ(sized->GetHeight(), real->GetHeight());
            EXPECT_EQ(sized->GetPixelFormat(), real->GetPixelFormat());
        }
    }
    // Starts as E_SUCCESS so that the check below proves the failed call stored its reason.
    result why = E_SUCCESS;
    EXPECT_EQ(Media::detail::DecodePictureSize("/Res/no-such-picture.png", Graphics::BITMAP_PIXEL_FORMAT_ARGB8888, why),
              nullptr);
    EXPECT_EQ(why, E_FILE_NOT_FOUND);
}

TEST(NullOutputTest, APicturesSizeComesOnlyFromAWholePngHeader) {
    soundtest::TempResourceFolder folder;
    ASSERT_TRUE(folder.Ok());
    // The signature, IHDR's length and type, then width and height (big-endian).
    auto header = [](uint32_t width, uint32_t height) {
        // Eight signature bytes, four length bytes and four type bytes put the width at offset 16
        // and the height at 20, 24 bytes in all.
        std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        for (uint32_t v : {width, height}) {
            // The highest byte goes first: 16385 is 0x4001 and becomes 0, 0, 0x40, 1.
            for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
        }
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool readable;
    };
    std::vector<uint8_t> wrongType = header(4, 4);
    // Offset 12 is the "I" of "IHDR", after the signature (8) and the length (4).
    wrongType[12] = 'X';
    std::vector<uint8_t> cut = header(4, 4);
    // Twenty bytes keep the whole width but none of the height.
    cut.resize(20);
    const Case cases[] = {
        {"a header", header(220, 64), true},
        {"cut short", cut, false},
        {"another chunk first", wrongType, false},
        {"no width", header(0, 64), false},
        {"too wide", header(16385, 64), false},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case overwrites the same file, so nothing of a longer earlier case may remain;
        // WriteBytes truncates it first.
        ASSERT_TRUE(soundtest::WriteBytes(folder.File("p.png"), c.bytes));
        int width = 0, height = 0;
        EXPECT_EQ(Graphics::detail::ReadPngSize(folder.File("p.png"), width, height), c.readable);
        // Sizes are checked only for readable cases, and against fixed numbers: another readable
        // case must also be 220 by 64, or bring its own expected size.
        if (c.readable) {
            EXPECT_EQ(width, 220);
            EXPECT_EQ(height, 64);
        }
    }
}

TEST(NullOutputTest, ASilentClipOpensWhatTheMixerOpens) {
    std::vector<std::string> files;
    // Read before the TempResourceFolder below is made, since that points SWISHMO_RES_DIR at a
    // new, empty folder. The build's clips would no longer be found after it.
    const std::string res = std::getenv("SWISHMO_RES_DIR") ? std::getenv("SWISHMO_RES_DIR") : "";
    for (const std::string& name : ResourceFiles({".wav", ".mp3", ".MP3"})) files.push_back(res + "/" + name);
    ASSERT_GE(files.size(), 6u);
    soundtest::TempResourceFolder folder;
    ASSERT_TRUE(folder.Ok());
    ASSERT_TRUE(soundtest::WriteToneWav(folder.File("tone.wav"), 200));
    ASSERT_TRUE(soundtest::WriteToneWav(folder.File("empty.wav"), 0));
    ASSERT_TRUE(soundtest::WriteBytes(folder.File("text.wav"), {'h', 'e', 'l', 'l', 'o', '\n'}));
    ASSERT_TRUE(soundtest::WriteBytes(folder.File("nothing.mp3"), {}));
    for (const char* name : {"tone.wav", "empty.wav", "text.wav", "nothing.mp3"}) files.push_back(folder.File(name));
    // The MP3 made here is optional: where lame is missing or fails, the comparison runs without
    // it.
    if (soundtest::EncodeMp3WithLame(folder.File("tone.wav"), folder.File("tone.mp3"))) files.push_back(folder.File("tone.mp3"));

    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        // A new pair for each path, so one file's outcome cannot carry over to the next.
        std::unique_ptr<Media::detail::ClipBackend> mixer = Media::detail::NewClipBackend();
        std::unique_ptr<Media::detail::ClipBackend> silent = Media::detail::NewSilentClip();
        mixer->Attach(100);
        silent->Attach(100);
        // Only success or failure has to agree, not the exact result code; a file that both refuse
        // counts as a match.
        EXPECT_EQ(IsFailed(silent->Open(path)), IsFailed(mixer->Open(path)));
    }
}

}  // namespace
