// Output that nobody sees or hears (graphics/NullRaster.h).

#include "graphics/NullRaster.h"

#include <cstdio>
#include <cstring>

#include "graphics/FrameRecorder.h"
#include "graphics/FrontEnd.h"
#include "media/PictureDecoder.h"

namespace Host {
namespace Graphics {
namespace detail {

namespace {

bool nullOutput = false;

class NullRaster final : public RasterSurface {
public:
    NullRaster(int width, int height, BitmapPixelFormat format) : RasterSurface(width, height, format) {}
    void Fill(const Color&) override {}
    result DrawPicture(RasterSurface&, const Point&) override { return E_SUCCESS; }
    result DrawPictureScaled(RasterSurface&, const Rectangle&) override { return E_SUCCESS; }
    void StrokeLines(const std::vector<Line>&, int, const Color&) override {}
    result DrawText(const Point&, const std::string&, int, int, const Color&) override { return E_SUCCESS; }
    void SetClip(const std::vector<Rectangle>&) override {}
    void ResetClip() override {}
    uint32_t ReadPixel(int, int) override { return 0; }
    result SavePng(const std::string&) override { return E_IO; }
    // Nothing is drawn at any scale: the surface stays one device pixel per logical pixel.
    result FitScale(double scale) override { return scale > 0 ? E_SUCCESS : E_INVALID_ARG; }
};

uint32_t BigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The first count bytes of the file at path into bytes; false when it is shorter or unreadable.
bool ReadHead(const std::string& path, unsigned char* bytes, size_t count) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    bool ok = std::fread(bytes, 1, count, in) == count;
    std::fclose(in);
    return ok;
}

}  // namespace

void SetNullOutput(bool on) {
    nullOutput = on;
    // Nothing is shown, so there is no damage to track: each operation runs (as nothing) as it comes.
    if (on) SetDamageTracking(false);
}
bool IsNullOutput() { return nullOutput; }

std::unique_ptr<RasterSurface> NewNullSurface(int width, int height, BitmapPixelFormat format) {
    return std::make_unique<NullRaster>(width, height, format);
}

bool ReadPngSize(const std::string& realPath, int& width, int& height) {
    // The signature, then the IHDR chunk: its length (13), its type, width and height.
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char head[24];
    if (!ReadHead(realPath, head, sizeof head)) return false;
    if (std::memcmp(head, kSignature, 8) != 0 || BigEndian32(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0) {
        return false;
    }
    uint32_t w = BigEndian32(head + 16), h = BigEndian32(head + 20);
    if (w == 0 || h == 0 || w > static_cast<uint32_t>(kMaxSide) || h > static_cast<uint32_t>(kMaxSide)) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace detail
}  // namespace Graphics

namespace Media {
namespace detail {

namespace {

uint32_t LittleEndian32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A RIFF WAVE file whose chunks reach a "data" chunk with samples in it (the mixer refuses one without).
bool HasWaveSamples(const unsigned char* head, size_t size) {
    if (size < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
    size_t at = 12;
    while (at + 8 <= size) {
        uint32_t length = LittleEndian32(head + at + 4);
        if (std::memcmp(head + at, "data", 4) == 0) return length > 0;
        at += 8 + static_cast<size_t>(length) + (length & 1);
    }
    return false;
}

// An MP3 file: an MPEG audio frame's sync word first, or after an ID3v2 tag.
bool HasMp3Frame(const unsigned char* head, size_t size) {
    size_t at = 0;
    if (size >= 10 && std::memcmp(head, "ID3", 3) == 0) {
        // The tag's size: four 7-bit bytes, after its 10-byte header.
        at = 10 + ((size_t(head[6] & 0x7F) << 21) | (size_t(head[7] & 0x7F) << 14) | (size_t(head[8] & 0x7F) << 7) |
                   size_t(head[9] & 0x7F));
    }
    return at + 2 <= size && head[at] == 0xFF && (head[at + 1] & 0xE0) == 0xE0;
}

class SilentClip final : public ClipBackend {
public:
    void Attach(int) override {}
    // Opens what the mixer would decode, judged by the file's first bytes.
    result Open(const std::string& realPath) override {
        unsigned char head[4096];
        FILE* in = std::fopen(realPath.c_str(), "rb");
        if (!in) return E_FILE_NOT_FOUND;
        size_t size = std::fread(head, 1, sizeof head, in);
        std::fclose(in);
        return HasWaveSamples(head, size) || HasMp3Frame(head, size) ? E_SUCCESS : E_INVALID_FORMAT;
    }
    void Close() override {}
    result Start(bool) override { return E_SUCCESS; }
    void Resume(bool) override {}
    void Pause() override {}
    void Stop() override {}
    void SetVolume(int) override {}
    // Sounds for no time: a started clip has ended.
    bool HasEnded() override { return true; }
};

}  // namespace

Graphics::Bitmap* DecodePictureSize(const std::string& virtualPath, Graphics::BitmapPixelFormat format, result& why) {
    int width = 0, height = 0;
    why = DecodeFittingDensity(virtualPath, 1, [&](const std::string& realPath, int, result& r) {
        if (Graphics::detail::ReadPngSize(realPath, width, height)) return true;
        r = E_INVALID_FORMAT;
        return false;
    });
    if (IsFailed(why)) return nullptr;
    auto* bitmap = new Graphics::Bitmap();
    Graphics::detail::AdoptRaster(*bitmap, Graphics::detail::NewNullSurface(width, height, format));
    return bitmap;
}

std::unique_ptr<ClipBackend> NewSilentClip() { return std::make_unique<SilentClip>(); }

}  // namespace detail
}  // namespace Media
}  // namespace Host
