// Host::Graphics colour constants and Bitmap's front end, shared by the backends: the construct state,
// the size and format checks, the logical size, reading and saving pixels once every line drawn into
// them is down, and the back buffer following the output scale. The pixels are the backend's
// (graphics/RasterBackend.h).

#include "graphics/FrameRecorder.h"  // Required for: SettleRecordedFrame, SettleBeforeReading
#include "graphics/FrontEnd.h"
#include "graphics/NullRaster.h"
#include "graphics/OutputScale.h"  // Required for: GetOutputScale, GetOutputGeneration

namespace Host {
namespace Graphics {

const Color Color::COLOR_WHITE(255, 255, 255);
const Color Color::COLOR_BLACK(0, 0, 0);
const Color Color::COLOR_RED(255, 0, 0);
const Color Color::COLOR_GREEN(0, 255, 0);
const Color Color::COLOR_BLUE(0, 0, 255);

namespace detail {

RasterSurface::~RasterSurface() = default;

bool RasterSurface::MeasureText(const std::string&, int, int, const Color&, Rectangle&) { return false; }

void AdoptRaster(Bitmap& bitmap, std::unique_ptr<RasterSurface> surface) {
    auto* data = new BitmapData();
    data->pixels = std::make_shared<SharedSurface>(std::move(surface));
    bitmap.SetData(data);
}

SharedSurface* PixelsOf(const Bitmap& bitmap) {
    BitmapData* data = bitmap.GetData();
    return data ? data->pixels.get() : nullptr;
}

RasterSurface* RasterOf(const Bitmap& bitmap) {
    SharedSurface* pixels = PixelsOf(bitmap);
    if (!pixels) return nullptr;
    SettleBeforeReading(*pixels);
    FinishDrawing(*pixels);
    return pixels->raster.get();
}

uint32_t ReadFinishedPixel(SharedSurface* pixels, int x, int y) {
    if (!pixels) return 0;
    SettleBeforeReading(*pixels);
    FinishDrawing(*pixels);
    return pixels->raster->ReadPixel(x, y);
}

result SaveFinishedPng(SharedSurface* pixels, const std::string& filePath) {
    if (!pixels) return E_INVALID_STATE;
    SettleBeforeReading(*pixels);
    FinishDrawing(*pixels);
    return pixels->raster->SavePng(filePath);
}

void NotePixelsChanged(Bitmap& bitmap) {
    SharedSurface* pixels = PixelsOf(bitmap);
    if (!pixels) return;
    SettleRecordedFrame(nullptr);
    pixels->version++;
}

// A failure to grow the back buffer (out of memory) leaves it drawing at the scale it has. The pixels
// count as changed only when the output did: a shown picture resampled by the backend, even at a scale
// that came back to the fitted one, must not be built on. Otherwise the last frame's pixels stay for the
// next to build on.
void FitToOutputScale(Bitmap& screen) {
    RasterSurface* surface = RasterOf(screen);
    if (!surface) return;
    SharedSurface& pixels = *PixelsOf(screen);
    const double scale = GetOutputScale();
    const unsigned long generation = GetOutputGeneration();
    if (pixels.fittedScale == scale && pixels.fittedGeneration == generation) return;
    if (pixels.fittedScale != scale && IsFailed(surface->FitScale(scale))) return;
    pixels.fittedScale = scale;
    pixels.fittedGeneration = generation;
    NotePixelsChanged(screen);
}

}  // namespace detail

// ---- Bitmap ---------------------------------------------------------------------------------------

Bitmap::Bitmap() = default;

Bitmap::~Bitmap() { delete data_; }

result Bitmap::Construct(int width, int height, BitmapPixelFormat format) {
    if (data_) return E_INVALID_STATE;
    if (width <= 0 || height <= 0 || width > detail::kMaxSide || height > detail::kMaxSide) return E_INVALID_ARG;
    if (format != BITMAP_PIXEL_FORMAT_ARGB8888 && format != BITMAP_PIXEL_FORMAT_RGB565) return E_INVALID_ARG;
    std::unique_ptr<detail::RasterSurface> surface = detail::IsNullOutput()
                                                         ? detail::NewNullSurface(width, height, format)
                                                         : detail::NewPictureSurface(width, height, format);
    if (!surface) return E_OUT_OF_MEMORY;
    detail::AdoptRaster(*this, std::move(surface));
    return E_SUCCESS;
}

int Bitmap::GetWidth() const { return data_ ? data_->pixels->raster->GetWidth() : 0; }

int Bitmap::GetHeight() const { return data_ ? data_->pixels->raster->GetHeight() : 0; }

BitmapPixelFormat Bitmap::GetPixelFormat() const {
    return data_ ? data_->pixels->raster->GetFormat() : BITMAP_PIXEL_FORMAT_MIN;
}

uint32_t Bitmap::GetPixel(int x, int y) const { return detail::ReadFinishedPixel(detail::PixelsOf(*this), x, y); }

result Bitmap::SaveAsPng(const std::string& filePath) const {
    return detail::SaveFinishedPng(detail::PixelsOf(*this), filePath);
}

void Bitmap::SetData(detail::BitmapData* data) {
    if (data == data_) return;
    delete data_;
    data_ = data;
}

}  // namespace Graphics
}  // namespace Host
