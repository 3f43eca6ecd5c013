// The frame recorder: the one frame on record, the screen's last frame kept with its pixels, and the
// damage not yet presented.

#include "graphics/FrameRecorder.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace Host {
namespace Graphics {
namespace detail {

/// A surface's last frame drawn through a recorder, kept with its pixels (SharedSurface::history).
struct FrameHistory {
    bool valid = false;
    FrameRecord frame;
    std::vector<RasterOp> ops;  // keeps the pictures the frame drew alive, so that their identity holds
    uint64_t versionAfter = 0;  // the pixels' version right after the frame was drawn
    // Since the last TakeScreenDamage.
    bool unpresentedFull = true;
    std::vector<DeviceRect> unpresented;
};

namespace {

FrameRecorder* active = nullptr;
int trackingOverride = -1;  // -1: as the environment says

uint32_t ArgbOf(const Color& c) { return c.GetArgb(); }

void NoteUnpresented(FrameHistory& history, const std::vector<DeviceRect>& damage, bool full) {
    if (history.unpresentedFull) return;
    if (full) {
        history.unpresentedFull = true;
        history.unpresented.clear();
        return;
    }
    if (damage.empty()) return;
    std::vector<DeviceRect> all = std::move(history.unpresented);
    all.insert(all.end(), damage.begin(), damage.end());
    history.unpresented = MergeRects(std::move(all), history.frame.width, history.frame.height);
}

}  // namespace

bool DamageTrackingOn() {
    if (trackingOverride >= 0) return trackingOverride == 1;
    static const bool off = [] {
        const char* v = std::getenv("SWISHMO_FULL_REDRAW");
        return v && std::strcmp(v, "1") == 0;
    }();
    return !off;
}

void SetDamageTracking(bool on) { trackingOverride = on ? 1 : 0; }

FrameRecorder::FrameRecorder(SharedSurface& target, int width, int height, double scale) : target_(target) {
    frame_.width = width;
    frame_.height = height;
    frame_.scale = scale;
    if (active || target.sink) {
        // A second frame while one is on record: the first is drawn now, this one as it comes.
        if (active) active->DrawNow();
        deferring_ = false;
        finished_ = true;
        if (target.history) target.history->valid = false;
        return;
    }
    active = this;
    target.sink = this;
    if (target.history) {
        frame_.ops.reserve(target.history->frame.ops.size() + 8);
        ops_.reserve(target.history->frame.ops.size() + 8);
    }
}

FrameRecorder::~FrameRecorder() {
    Finish();
    if (active == this) active = nullptr;
    if (target_.sink == this) target_.sink = nullptr;
}

DrawRecord FrameRecorder::Describe(const RasterOp& op) const {
    DrawRecord r;
    const double scale = frame_.scale;
    if (const auto* fill = std::get_if<FillOp>(&op)) {
        r.kind = DrawKind::kFill;
        r.argb = ArgbOf(fill->color);
        r.bounds = DeviceRect(0, 0, frame_.width, frame_.height);
    } else if (const auto* picture = std::get_if<PictureOp>(&op)) {
        r.kind = picture->naturalSize ? DrawKind::kPicture : DrawKind::kScaledPicture;
        r.picture = picture->picture.get();
        r.pictureStamp = picture->version;
        r.place = picture->rect;
        r.bounds = PictureBounds(picture->rect, scale);
    } else if (const auto* lines = std::get_if<LinesOp>(&op)) {
        r.kind = DrawKind::kLines;
        r.argb = ArgbOf(lines->color);
        r.lineWidth = lines->width;
        r.points.reserve(lines->lines.size() * 2);
        for (const Line& line : lines->lines) {
            r.points.push_back(line.from);
            r.points.push_back(line.to);
        }
        r.bounds = LineBounds(r.points, lines->width, scale);
    } else if (const auto* text = std::get_if<TextOp>(&op)) {
        r.kind = DrawKind::kText;
        r.argb = ArgbOf(text->color);
        r.fontStyle = text->fontStyle;
        r.fontSize = text->fontSize;
        r.text = text->utf8;
        r.place = Rectangle(text->at.x, text->at.y, 0, 0);
        Rectangle reach;
        if (target_.raster->MeasureText(text->utf8, text->fontStyle, text->fontSize, text->color, reach))
            r.bounds = PictureBounds(Rectangle(text->at.x + reach.x, text->at.y + reach.y, reach.width, reach.height),
                                     scale);
        else
            r.bounds = TextBounds(text->at, text->fontSize, text->utf8, scale);
    }
    r.Seal();
    return r;
}

result FrameRecorder::Take(SharedSurface& target, RasterOp op) {
    if (&target != &target_ || !deferring_) return RunOp(target, op);
    frame_.ops.push_back(Describe(op));
    ops_.push_back(std::move(op));
    return E_SUCCESS;
}

void FrameRecorder::Run(const RasterOp& op, const std::vector<DeviceRect>* clip) {
    replaying_ = true;
    if (clip) SetClip(*clip);
    RunOp(target_, op);
    replaying_ = false;
}

// A change of clip costs the backend more than an operation of a few pixels: operations in a row that
// meet the same damage share one.
void FrameRecorder::SetClip(const std::vector<DeviceRect>& clip) {
    if (clipSet_ && clip == clip_) return;
    clip_ = clip;
    clipSet_ = true;
    std::vector<Rectangle> rects;
    rects.reserve(clip.size());
    for (const DeviceRect& r : clip) rects.emplace_back(r.left, r.top, r.right - r.left, r.bottom - r.top);
    target_.raster->SetClip(rects);
}

void FrameRecorder::ResetClip() {
    if (!clipSet_) return;
    clipSet_ = false;
    target_.raster->ResetClip();
}

void FrameRecorder::DrawNow() {
    if (!deferring_) return;
    deferring_ = false;
    for (const RasterOp& op : ops_) Run(op, nullptr);
    ops_.clear();
    frame_.ops.clear();
}

void FrameRecorder::Finish() {
    if (finished_) return;
    finished_ = true;
    if (active == this) active = nullptr;
    if (target_.sink == this) target_.sink = nullptr;
    if (!target_.history) target_.history = std::make_shared<FrameHistory>();
    FrameHistory& history = *target_.history;
    if (!deferring_) {
        // Drawn as it came: the frame is not all on record, so the next one starts afresh.
        history.valid = false;
        history.unpresentedFull = true;
        history.unpresented.clear();
        return;
    }
    const bool comparable = history.valid && history.versionAfter == target_.version;
    std::vector<DeviceRect> damage = Damage(comparable ? &history.frame : nullptr, frame_);
    const bool full = damage.size() == 1 && damage[0] == DeviceRect(0, 0, frame_.width, frame_.height);
    if (full) {
        for (const RasterOp& op : ops_) Run(op, nullptr);
    } else if (!damage.empty()) {
        // Rectangle by rectangle, each under one clip of it: the rectangles are disjoint, so every
        // pixel still sees the frame's operations in their order, and a backend sets one clip per
        // rectangle instead of one per operation.
        std::vector<DeviceRect> clip(1);
        for (const DeviceRect& r : damage) {
            clip[0] = r;
            for (size_t i = 0; i < ops_.size(); i++) {
                if (!ReachWithin(frame_.ops[i], r, frame_.scale).IsEmpty()) Run(ops_[i], &clip);
            }
        }
        ResetClip();
    }
    if (!comparable) {
        history.unpresentedFull = true;
        history.unpresented.clear();
    }
    history.valid = true;
    history.versionAfter = target_.version;
    history.frame = std::move(frame_);
    history.ops = std::move(ops_);
    NoteUnpresented(history, damage, full);
}

void SettleRecordedFrame(const SharedSurface* changing) {
    if (!active || !active->IsDeferring() || active->IsReplaying()) return;
    if (changing && changing == &active->Target()) return;  // its own operations go to the recorder
    active->DrawNow();
}

void SettleBeforeReading(const SharedSurface& pixels) {
    if (active && &pixels == &active->Target()) SettleRecordedFrame(nullptr);
}

ScreenDamage TakeScreenDamage(const Bitmap& screen) {
    ScreenDamage damage;
    SharedSurface* pixels = PixelsOf(screen);
    FrameHistory* history = pixels ? pixels->history.get() : nullptr;
    if (!history) return damage;
    const bool current = history->valid && history->versionAfter == pixels->version;
    if (DamageTrackingOn() && current && !history->unpresentedFull) {
        damage.full = false;
        damage.rects = std::move(history->unpresented);
    }
    history->unpresented.clear();
    // From here on, what changes is counted again (while the pixels are those of the last frame).
    history->unpresentedFull = !current;
    return damage;
}

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
