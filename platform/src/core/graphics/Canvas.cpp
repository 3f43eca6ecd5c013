// Host::Graphics::Canvas's front end, shared by the backends: the construct state, the argument checks
// and result codes, the colour, line width and font, the batching of lines drawn in a row, and the
// operations (graphics/FrontEnd.h) that the target's surface rasterises (graphics/RasterBackend.h).

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "graphics/FrameRecorder.h"  // Required for: FrameRecorder, SettleRecordedFrame
#include "graphics/FrontEnd.h"
#include "graphics/NullRaster.h"
#include "graphics/OutputScale.h"  // Required for: kFormWidth, kFormHeight

namespace Host {
namespace Graphics {

namespace detail {

/// A canvas's state: the pixels it draws into and the settings its next operations take.
struct CanvasData {
    explicit CanvasData(std::shared_ptr<SharedSurface> pixels) : target(std::move(pixels)) {}
    // Waiting lines still reach the target when the canvas goes. Copying is deleted because
    // SharedSurface::linesPending may hold this object's address, and a copy would stroke the same
    // batch twice.
    ~CanvasData();
    CanvasData(const CanvasData&) = delete;
    CanvasData& operator=(const CanvasData&) = delete;

    std::shared_ptr<SharedSurface> target;
    int fontStyle = FONT_STYLE_PLAIN | FONT_STYLE_BOLD;
    int fontSize = 24;
    Color foreground = Color::COLOR_WHITE;
    int lineWidth = 1;
    // Lines drawn in a row in the same colour and width wait here and go to the surface as one batch
    // before anything else touches the pixels: a stroke costs about as much as a short line's
    // rasterising.
    LinesOp pendingLines;
    // Holds this frame's operations on the screen until the canvas goes (RecordFrame).
    std::unique_ptr<FrameRecorder> recorder;
};

RasterOpSink::~RasterOpSink() = default;

namespace {

// Visitor for std::visit, with one overload for each kind of operation. Fills and line batches
// answer E_SUCCESS whatever happens, while pictures and text pass on the surface's own result.
struct RunOnSurface {
    RasterSurface& surface;
    result operator()(const FillOp& op) const {
        surface.Fill(op.color);
        return E_SUCCESS;
    }
    result operator()(const PictureOp& op) const {
        RasterSurface& picture = *op.picture->raster;
        // At natural size only the corner of rect matters; its width and height are used only when
        // the picture is scaled.
        if (op.naturalSize) return surface.DrawPicture(picture, Point(op.rect.x, op.rect.y));
        return surface.DrawPictureScaled(picture, op.rect);
    }
    result operator()(const LinesOp& op) const {
        surface.StrokeLines(op.lines, op.width, op.color);
        return E_SUCCESS;
    }
    result operator()(const TextOp& op) const {
        return surface.DrawText(op.at, op.utf8, op.fontStyle, op.fontSize, op.color);
    }
};

// Does not look at waiting lines, so callers must deal with them first: Draw flushes them, Clear
// drops them. With a sink on the target, the result is the sink's answer instead of the surface's.
result Submit(SharedSurface& target, RasterOp op) {
    if (target.sink) return target.sink->Take(target, std::move(op));
    return RunOp(target, op);
}

void StrokePendingLines(CanvasData& canvas) {
    if (canvas.pendingLines.lines.empty()) return;
    SharedSurface& target = *canvas.target;
    // The pointer and the batch are both emptied before Submit, so a FinishDrawing reached while
    // the batch is being drawn finds nothing waiting and cannot stroke it again.
    if (target.linesPending == &canvas) target.linesPending = nullptr;
    LinesOp batch = std::move(canvas.pendingLines);
    canvas.pendingLines = LinesOp();
    Submit(target, std::move(batch));
}

// A clear covers the lines still waiting on its pixels, whichever canvas holds them.
void DropPendingLines(SharedSurface& pixels) {
    if (!pixels.linesPending) return;
    // The owner's batch has to be emptied along with the pointer. StrokePendingLines looks at the
    // batch, so lines left there would later be drawn over the clear, at the latest when that
    // canvas is destroyed.
    pixels.linesPending->pendingLines = LinesOp();
    pixels.linesPending = nullptr;
}

// Everything drawn into the target or the picture before this operation lands first.
result Draw(CanvasData& canvas, RasterOp op) {
    FinishDrawing(*canvas.target);
    if (auto* picture = std::get_if<PictureOp>(&op)) {
        FinishDrawing(*picture->picture);
        // Stamped after the picture's own lines are flushed, because that flush can raise its
        // version; read earlier, the number would describe older pixels.
        picture->version = picture->picture->version;
    }
    return Submit(*canvas.target, std::move(op));
}

// Both sides must lie within 1 to kMaxSide: 16384 passes, 0 and 16385 do not. The position is not
// checked.
bool IsDrawableSize(const Rectangle& r) {
    return r.width > 0 && r.height > 0 && r.width <= kMaxSide && r.height <= kMaxSide;
}

}  // namespace

CanvasData::~CanvasData() {
    // Must come before the recorder goes and while the target is still held. It also clears
    // linesPending, which would otherwise point at a destroyed canvas.
    StrokePendingLines(*this);
    recorder.reset();  // the frame on record is repainted where it changed
}

result RunOp(SharedSurface& target, const RasterOp& op) {
    SettleRecordedFrame(&target);
    // Raised before the operation runs and whatever its result, so a failed drawing also counts as
    // a change.
    target.version++;
    return std::visit(RunOnSurface{*target.raster}, op);
}

// Flushes whichever canvas holds lines on these pixels, not just the caller's. A second call in a
// row does nothing.
void FinishDrawing(SharedSurface& pixels) {
    if (pixels.linesPending) StrokePendingLines(*pixels.linesPending);
}

Canvas* NewCanvasOnBitmap(Bitmap& target) {
    BitmapData* data = target.GetData();
    if (!data) {
        SetLastResult(E_INVALID_ARG);
        return nullptr;
    }
    auto* canvas = new Canvas();
    canvas->SetData(new CanvasData(data->pixels));
    SetLastResult(E_SUCCESS);
    return canvas;
}

void RecordFrame(Canvas& canvas) {
    CanvasData* data = canvas.GetData();
    // A canvas gets at most one recorder, so a repeated call changes nothing.
    if (!data || data->recorder || !DamageTrackingOn()) return;
    RasterSurface& raster = *data->target->raster;
    const double scale = GetOutputScale();
    // The recorder gets the logical size times the output scale, rounded to whole pixels: 480 at
    // 1.5 gives 720. The lower bound of 1 matters for tiny sizes, as 1 at 0.25 would round to 0.
    data->recorder = std::make_unique<FrameRecorder>(
        *data->target, std::max(1, static_cast<int>(std::lround(raster.GetWidth() * scale))),
        std::max(1, static_cast<int>(std::lround(raster.GetHeight() * scale))), scale);
}

// The surface is complete only at the moment of return. Lines drawn afterwards wait in the batch
// again, so call this anew before reading rather than keeping the pointer.
RasterSurface* RasterOf(const Canvas& canvas) {
    CanvasData* data = canvas.GetData();
    if (!data) return nullptr;
    SettleBeforeReading(*data->target);
    FinishDrawing(*data->target);
    return data->target->raster.get();
}

}  // namespace detail

// ---- Canvas ---------------------------------------------------------------------------------------

Canvas::Canvas() = default;

Canvas::~Canvas() { delete data_; }

// Takes ownership of data. Deleting the old state strokes its waiting lines, and the equality
// check keeps a canvas from freeing the state it is about to keep.
void Canvas::SetData(detail::CanvasData* data) {
    if (data == data_) return;
    delete data_;
    data_ = data;
}

result Canvas::Construct() { return Construct(Rectangle(0, 0, detail::kFormWidth, detail::kFormHeight)); }

// Only the width and height of bounds are used. A refused size or a missing surface leaves data_
// null, so Construct may be tried again.
result Canvas::Construct(const Rectangle& bounds) {
    if (data_) return E_INVALID_STATE;
    if (!detail::IsDrawableSize(bounds)) return E_INVALID_ARG;
    std::unique_ptr<detail::RasterSurface> surface =
        detail::IsNullOutput() ? detail::NewNullSurface(bounds.width, bounds.height, BITMAP_PIXEL_FORMAT_ARGB8888)
                               : detail::NewCanvasSurface(bounds.width, bounds.height);
    if (!surface) return E_OUT_OF_MEMORY;
    data_ = new detail::CanvasData(std::make_shared<detail::SharedSurface>(std::move(surface)));
    return Clear(Color::COLOR_BLACK);
}

result Canvas::DrawBitmap(const Point& point, const Bitmap& bitmap) {
    if (!data_) return E_INVALID_STATE;
    detail::BitmapData* source = bitmap.GetData();
    // A canvas can share its pixels with a bitmap (NewCanvasOnBitmap). Drawing that bitmap here
    // would read and write the same surface, so it is refused.
    if (!source || source->pixels == data_->target) return E_INVALID_ARG;
    detail::PictureOp op;
    op.picture = source->pixels;
    op.rect = Rectangle(point.x, point.y, bitmap.GetWidth(), bitmap.GetHeight());
    return detail::Draw(*data_, std::move(op));
}

result Canvas::DrawBitmap(const Rectangle& rect, const Bitmap& bitmap) {
    if (!data_) return E_INVALID_STATE;
    detail::BitmapData* source = bitmap.GetData();
    if (!source || source->pixels == data_->target) return E_INVALID_ARG;
    if (!detail::IsDrawableSize(rect)) return E_INVALID_ARG;
    // A rectangle of the bitmap's own size needs no scaling: a 64x64 bitmap into 64x64 takes the
    // plain path, into 65x64 the scaled one.
    if (rect.width == bitmap.GetWidth() && rect.height == bitmap.GetHeight())
        return DrawBitmap(Point(rect.x, rect.y), bitmap);
    detail::PictureOp op;
    op.picture = source->pixels;
    op.rect = rect;
    op.naturalSize = false;
    return detail::Draw(*data_, std::move(op));
}

result Canvas::DrawText(const Point& point, const String& text) {
    if (!data_) return E_INVALID_STATE;
    detail::TextOp op;
    op.utf8 = text.ToUtf8();
    // Returns before Draw, so empty text neither breaks up a batch of lines nor changes the
    // pixels' version.
    if (op.utf8.empty()) return E_SUCCESS;
    op.at = point;
    op.fontStyle = data_->fontStyle;
    op.fontSize = data_->fontSize;
    op.color = data_->foreground;
    return detail::Draw(*data_, std::move(op));
}

result Canvas::DrawLine(const Point& from, const Point& to) {
    if (!data_) return E_INVALID_STATE;
    detail::CanvasData& c = *data_;
    detail::LinesOp& batch = c.pendingLines;
    // A batch has a single colour and width. After three red lines of width 1, a line of width 2
    // strokes those three together and starts a new batch.
    if (!batch.lines.empty() && (batch.color != c.foreground || batch.width != c.lineWidth))
        detail::StrokePendingLines(c);
    if (batch.lines.empty()) {
        detail::FinishDrawing(*c.target);  // another canvas's lines on the same pixels go first
        batch.color = c.foreground;
        batch.width = c.lineWidth;
        // Set only when a batch starts, after the flush above, so one pointer is enough: at most
        // one canvas has lines waiting on a surface.
        c.target->linesPending = &c;
    }
    batch.lines.push_back(detail::Line{from, to});
    return E_SUCCESS;
}

result Canvas::SetFont(const Font& font) {
    if (!data_) return E_INVALID_STATE;
    if (font.GetSize() <= 0 || font.GetStyle() == 0) return E_INVALID_ARG;
    data_->fontStyle = font.GetStyle();
    data_->fontSize = font.GetSize();
    return E_SUCCESS;
}

void Canvas::SetForegroundColor(const Color& color) {
    if (data_) data_->foreground = color;
}

Color Canvas::GetForegroundColor() const { return data_ ? data_->foreground : Color::COLOR_WHITE; }

result Canvas::SetLineWidth(int width) {
    if (!data_) return E_INVALID_STATE;
    if (width <= 0) return E_INVALID_ARG;
    // Lines already waiting keep the width stored in their batch; the next DrawLine notices the
    // difference.
    data_->lineWidth = width;
    return E_SUCCESS;
}

int Canvas::GetLineWidth() const { return data_ ? data_->lineWidth : 1; }

result Canvas::Clear(const Color& color) {
    if (!data_) return E_INVALID_STATE;
    // Dropping the lines instead of going through Draw saves rasterising what the fill covers.
    detail::DropPendingLines(*data_->target);
    return detail::Submit(*data_->target, detail::FillOp{color});
}

int Canvas::GetWidth() const { return data_ ? data_->target->raster->GetWidth() : 0; }

int Canvas::GetHeight() const { return data_ ? data_->target->raster->GetHeight() : 0; }

// Although const, this may stroke waiting lines so that the pixel read is up to date. An
// unconstructed canvas gives 0.
uint32_t Canvas::GetPixel(int x, int y) const {
    return detail::ReadFinishedPixel(data_ ? data_->target.get() : nullptr, x, y);
}

result Canvas::SaveAsPng(const std::string& filePath) const {
    return detail::SaveFinishedPng(data_ ? data_->target.get() : nullptr, filePath);
}

}  // namespace Graphics
}  // namespace Host
