// The frame recorder: the one active frame, the screen's last frame, and the damage not yet presented.

#include "graphics/FrameRecorder.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace Host {
namespace Graphics {
namespace detail {

namespace {

// The screen as the last recorded frame left it.
struct LastFrame {
    bool valid = false;
    const void* target = nullptr;
    uint64_t stampAfter = 0;  // the target's pixel stamp right after the frame was drawn
    FrameRecord frame;
    // Since the last TakeScreenDamage.
    bool unpresentedFull = true;
    std::vector<DeviceRect> unpresented;
};

LastFrame& Last() {
    static LastFrame last;
    return last;
}

FrameRecorder* active = nullptr;

int trackingOverride = -1;  // -1: as the environment says

void NoteUnpresented(const std::vector<DeviceRect>& damage, bool full) {
    LastFrame& last = Last();
    if (last.unpresentedFull) return;
    if (full) {
        last.unpresentedFull = true;
        last.unpresented.clear();
        return;
    }
    if (damage.empty()) return;
    std::vector<DeviceRect> all = last.unpresented;
    all.insert(all.end(), damage.begin(), damage.end());
    last.unpresented = MergeRects(std::move(all), last.frame.width, last.frame.height);
}

}  // namespace

FrameReplayer::~FrameReplayer() = default;

bool DamageTrackingOn() {
    if (trackingOverride >= 0) return trackingOverride == 1;
    static const bool off = [] {
        const char* v = std::getenv("SWISHMO_FULL_REDRAW");
        return v && std::strcmp(v, "1") == 0;
    }();
    return !off;
}

void SetDamageTracking(bool on) {
    trackingOverride = on ? 1 : 0;
    ForgetLastFrame();
}

FrameRecorder* ActiveRecorder() { return active; }

void DrawRecordedFrameNow() {
    if (active && active->IsDeferring() && !active->IsReplaying()) active->DrawNow();
}

void ForgetLastFrame() {
    LastFrame& last = Last();
    last.valid = false;
    last.unpresentedFull = true;
    last.unpresented.clear();
}

FrameRecorder::FrameRecorder(FrameReplayer& replayer, const void* target, int width, int height, double scale)
    : replayer_(replayer), target_(target) {
    frame_.width = width;
    frame_.height = height;
    frame_.scale = scale;
    frame_.ops.reserve(Last().valid ? Last().frame.ops.size() + 8 : 64);
    // A second frame on the screen while one is recorded: the first is drawn now, the second as it comes.
    if (active) {
        active->DrawNow();
        deferring_ = false;
        finished_ = true;
        ForgetLastFrame();
        return;
    }
    active = this;
}

FrameRecorder::~FrameRecorder() {
    Finish();
    if (active == this) active = nullptr;
}

void FrameRecorder::Add(DrawRecord op) {
    op.Seal();
    frame_.ops.push_back(std::move(op));
}

void FrameRecorder::AddLine(const Point& from, const Point& to, int width, uint32_t argb) {
    if (!frame_.ops.empty()) {
        DrawRecord& back = frame_.ops.back();
        if (back.kind == DrawKind::kLines && back.lineWidth == width && back.argb == argb) {
            back.points.push_back(from);
            back.points.push_back(to);
            return;  // bounds and hash at the frame's end
        }
    }
    DrawRecord op;
    op.kind = DrawKind::kLines;
    op.lineWidth = width;
    op.argb = argb;
    op.points = {from, to};
    frame_.ops.push_back(std::move(op));
}

void FrameRecorder::Replay(const DrawRecord& op, const std::vector<DeviceRect>* clip) {
    replaying_ = true;
    replayer_.Replay(op, clip);
    replaying_ = false;
}

void FrameRecorder::DrawNow() {
    if (!deferring_) return;
    deferring_ = false;
    for (const DrawRecord& op : frame_.ops) Replay(op, nullptr);
    frame_.ops.clear();
}

void FrameRecorder::Finish() {
    if (finished_) return;
    finished_ = true;
    if (active == this) active = nullptr;
    LastFrame& last = Last();
    if (!deferring_) {
        // Drawn as it came: the frame is not all on record, so the next one starts afresh.
        ForgetLastFrame();
        return;
    }
    for (DrawRecord& op : frame_.ops) {
        if (op.kind != DrawKind::kLines) continue;
        op.bounds = LineBounds(op.points, op.lineWidth, frame_.scale);
        op.Seal();
    }
    const bool comparable = last.valid && last.target == target_ && replayer_.TargetStamp() == last.stampAfter;
    std::vector<DeviceRect> damage = Damage(comparable ? &last.frame : nullptr, frame_);
    const bool full = damage.size() == 1 && damage[0] == DeviceRect(0, 0, frame_.width, frame_.height);
    if (full) {
        for (const DrawRecord& op : frame_.ops) Replay(op, nullptr);
    } else if (!damage.empty()) {
        std::vector<DeviceRect> clip;
        for (const DrawRecord& op : frame_.ops) {
            clip.clear();
            for (const DeviceRect& r : damage) {
                DeviceRect part = Intersection(r, op.bounds);
                if (!part.IsEmpty()) clip.push_back(part);
            }
            if (!clip.empty()) Replay(op, &clip);
        }
    }
    if (!comparable) {
        last.unpresentedFull = true;
        last.unpresented.clear();
    }
    last.valid = true;
    last.target = target_;
    last.stampAfter = replayer_.TargetStamp();
    last.frame = std::move(frame_);
    NoteUnpresented(damage, full);
}

ScreenDamage TakeScreenDamage(const void* screen, uint64_t screenStamp) {
    LastFrame& last = Last();
    ScreenDamage damage;
    if (DamageTrackingOn() && last.valid && last.target == screen && last.stampAfter == screenStamp &&
        !last.unpresentedFull) {
        damage.full = false;
        damage.rects = std::move(last.unpresented);
    }
    last.unpresented.clear();
    // From here on, what changes is counted again (when the screen is the one on record).
    last.unpresentedFull = !(last.valid && last.target == screen && last.stampAfter == screenStamp);
    return damage;
}

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
