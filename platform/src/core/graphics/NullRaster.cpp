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

class SilentClip final : public ClipBackend {
public:
    void Attach(int) override {}
    result Open(const std::string& realPath) override {
        unsigned char head[12];
        if (!Graphics::detail::ReadHead(realPath, head, sizeof head)) return E_INVALID_FORMAT;
        bool wave = std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
        bool mp3 = std::memcmp(head, "ID3", 3) == 0 || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0);
        return wave || mp3 ? E_SUCCESS : E_INVALID_FORMAT;
    }
    void Close() override {}
    result Start(bool) override { return E_SUCCESS; }
    void Resume(bool) override {}
    void Pause() override {}
    void Stop() override {}
    void SetVolume(int) override {}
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
