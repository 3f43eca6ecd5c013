// What every sound backend gives the portable Player: one clip on an output of its own (desktop: a
// mixer channel, web: a gain node on the page). The Player keeps the state, the volume and the looping
// flag and calls these only in the states where they make sense; a backend holds just what its output
// needs. Internal to libhost; depends on Host/Base.h.
#pragma once

#include <memory>
#include <string>

#include "Host/Base.h"

namespace Host {
namespace Media {
namespace detail {

class ClipBackend {
public:
    /// Stops and releases the clip and whatever the output gave this player.
    virtual ~ClipBackend();

    /// The player was constructed with this volume (0..100): the backend may claim its output now.
    virtual void Attach(int volume) = 0;
    /// Loads the clip from a real path that is a regular file. E_SUCCESS only when the clip can play;
    /// on failure no clip is held.
    virtual result Open(const std::string& realPath) = 0;
    /// Stops and forgets the open clip.
    virtual void Close() = 0;
    /// Plays the open clip from its start (from an opened, stopped, ended or playing player).
    virtual result Start(bool looping) = 0;
    /// Carries on from where Pause left the clip.
    virtual void Resume(bool looping) = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    /// 0..100; asked of a player with or without a clip.
    virtual void SetVolume(int volume) = 0;
    /// Asked while the clip is playing or paused: true once it is no longer sounding on its output.
    virtual bool HasEnded() = 0;
};

/// The backend's clip for one new Player.
std::unique_ptr<ClipBackend> NewClipBackend();

}  // namespace detail
}  // namespace Media
}  // namespace Host
