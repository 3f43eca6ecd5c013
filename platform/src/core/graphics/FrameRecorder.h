// Frames that cost what changes: while the form draws a frame of the application's screen, the
// screen's operations (graphics/FrontEnd.h) are held by a FrameRecorder instead of run; when the
// frame's canvas goes, the recorder works out the damage against the screen's last frame
// (graphics/FrameRecord.h) and runs the frame's operations again clipped to it, so that every other
// pixel keeps last frame's value. Presenters then ask what of the screen to put on show.
// Depends on graphics/FrameRecord.h and graphics/FrontEnd.h; the backends only clip and rasterise.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/FrameRecord.h"
#include "graphics/FrontEnd.h"

namespace Host {
namespace Graphics {
namespace detail {

/// True unless the environment says SWISHMO_FULL_REDRAW=1 or SetDamageTracking turned it off: then
/// every frame is drawn and presented in full, as it comes.
bool DamageTrackingOn();
/// Overrides the environment (tests and benchmarks compare both ways in one process).
void SetDamageTracking(bool on);

/// The operations of one frame of one surface, held until the frame ends. At most one is active at a
/// time; operations aimed at other surfaces run at once.
class FrameRecorder : public RasterOpSink {
public:
    /// Installs itself as target's sink; width and height: target's device size at scale.
    FrameRecorder(SharedSurface& target, int width, int height, double scale);
    /// Finishes the frame when Finish has not, and leaves target.
    ~FrameRecorder() override;
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    /// Holds op (or runs it at once, once the frame had to be drawn at once).
    result Take(SharedSurface& target, RasterOp op) override;
    /// True while operations are held for the frame's end.
    bool IsDeferring() const { return deferring_; }
    bool IsReplaying() const { return replaying_; }
    const SharedSurface& Target() const { return target_; }

    /// Runs everything held so far, in full, now: something is about to read or change pixels the
    /// frame depends on. The rest of the frame runs as it comes and counts as changed everywhere.
    void DrawNow();
    /// Works out the damage, runs the frame clipped to it and remembers the frame for the next one.
    void Finish();

private:
    DrawRecord Describe(const RasterOp& op) const;
    void Run(const RasterOp& op, const std::vector<DeviceRect>* clip);
    void SetClip(const std::vector<DeviceRect>& clip);
    void ResetClip();

    SharedSurface& target_;
    FrameRecord frame_;
    std::vector<RasterOp> ops_;  // what frame_.ops describe, one for one
    bool deferring_ = true;
    bool replaying_ = false;
    bool finished_ = false;
    bool clipSet_ = false;
    std::vector<DeviceRect> clip_;  // the backend's clip while clipSet_
};

/// Call before pixels change other than by the recorded frame's own operations (another surface drawn
/// into, a picture or the screen changed from outside): a frame on record, which may draw them, is
/// drawn now. changing: the surface about to change, null when not known.
void SettleRecordedFrame(const SharedSurface* changing);
/// Call before pixels are read: when they are the recorded frame's, it is drawn now.
void SettleBeforeReading(const SharedSurface& pixels);

/// What of the screen changed since it was last presented.
struct ScreenDamage {
    bool full = true;               // everything (rects then empty)
    std::vector<DeviceRect> rects;  // else these disjoint device rectangles; none when nothing changed
    bool IsNothing() const { return !full && rects.empty(); }
};

/// The damage of the screen since the last call, for presenting: everything when damage tracking is
/// off, when the screen was never drawn through a recorder, or when its pixels changed since its last
/// recorded frame by other means (a refit, a write from outside).
ScreenDamage TakeScreenDamage(const Bitmap& screen);

/// Records the frame canvas draws into its target, the application's screen (the canvas is made for
/// one frame, as the form does): only what changed since the screen's last frame is repainted, when
/// the canvas goes. Nothing happens when damage tracking is off. Defined with the canvas front end.
void RecordFrame(Canvas& canvas);

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
