// Frames that cost what changes: the form's canvas hands each drawing operation of a frame of the
// application's screen to a FrameRecorder instead of drawing it; at the frame's end the recorder works
// out the damage against the screen's last frame and has the backend replay the frame clipped to it,
// so that every other pixel keeps last frame's value. Presenters then ask what to put on the screen.
// Depends on graphics/FrameRecord.h; the backend supplies a FrameReplayer.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/FrameRecord.h"

namespace Host {
namespace Graphics {
namespace detail {

/// What a backend does for the recorder: draw a recorded operation into the frame's target.
class FrameReplayer {
public:
    virtual ~FrameReplayer();
    /// Draws op into the target, only inside clip (disjoint device rectangles) when clip is given.
    virtual void Replay(const DrawRecord& op, const std::vector<DeviceRect>* clip) = 0;
    /// The target's pixel stamp (see PixelStampOf).
    virtual uint64_t TargetStamp() const = 0;
};

/// True unless the environment says SWISHMO_FULL_REDRAW=1 or SetDamageTracking turned it off: then
/// every frame is drawn and presented in full, as it comes.
bool DamageTrackingOn();
/// Overrides the environment (tests and benchmarks compare both ways in one process).
void SetDamageTracking(bool on);

/// One frame of one target being recorded. At most one is active at a time; operations for any
/// other target are drawn at once.
class FrameRecorder {
public:
    /// target identifies the screen across frames; width, height: its device size; scale: its output scale.
    FrameRecorder(FrameReplayer& replayer, const void* target, int width, int height, double scale);
    /// Finishes the frame when Finish has not.
    ~FrameRecorder();
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    /// True while operations are kept for the frame's end; false once the frame had to be drawn at
    /// once (then the canvas draws as usual).
    bool IsDeferring() const { return deferring_; }
    /// True while the backend replays (its own drawing must not flush the frame).
    bool IsReplaying() const { return replaying_; }
    double GetScale() const { return frame_.scale; }

    /// Keeps op (its bounds set) for the frame's end.
    void Add(DrawRecord op);
    /// A line in width and colour: joins the previous operation when that is lines of the same width
    /// and colour, as the backends stroke such runs as one path.
    void AddLine(const Point& from, const Point& to, int width, uint32_t argb);
    /// Draws everything kept so far, in full, now: something is about to read or change pixels the
    /// frame depends on. The rest of the frame is drawn as it comes and counts as changed everywhere.
    void DrawNow();
    /// Works out the damage, replays the frame clipped to it and remembers the frame for the next.
    void Finish();

private:
    void Replay(const DrawRecord& op, const std::vector<DeviceRect>* clip);

    FrameReplayer& replayer_;
    const void* target_;
    FrameRecord frame_;
    bool deferring_ = true;
    bool replaying_ = false;
    bool finished_ = false;
};

/// The recorder of the frame being drawn, or null.
FrameRecorder* ActiveRecorder();

/// Call before pixels are read or changed outside the recorded frame's own drawing (another canvas,
/// a picture being remade or deleted, the screen read back): the recorded frame is drawn now.
void DrawRecordedFrameNow();

/// What of the screen changed since it was last presented.
struct ScreenDamage {
    bool full = true;               // everything (rects then empty)
    std::vector<DeviceRect> rects;  // else these disjoint device rectangles; none when nothing changed
    bool IsNothing() const { return !full && rects.empty(); }
};

/// The damage of the screen since the last call, for presenting: everything when damage tracking is
/// off, when the screen was never drawn through a recorder, or when its pixels changed since the last
/// recorded frame by other means (screenStamp: its PixelStampOf now).
ScreenDamage TakeScreenDamage(const void* screen, uint64_t screenStamp);

/// Forgets the last frame: the next one is repainted in full (its pixels were replaced).
void ForgetLastFrame();

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
