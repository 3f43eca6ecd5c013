// Host::Media: picture decoding (Image) and sound clip playback (Player) with its event listener.
// Backends: SDL2_image for decoding, SDL2_mixer for playback. Depends on Host/Base.h, Host/Graphics.h.
#pragma once

#include "Host/Base.h"
#include "Host/Graphics.h"

namespace Host {
namespace Media {

/// Decodes picture files ("png", "jpg", "bmp", "gif") into Bitmaps.
class Image : public Object {
public:
    Image();
    ~Image() override;
    result Construct();
    /// A new bitmap decoded from a virtual path ("/Res/..." or "/Home/..."), owned by the caller;
    /// null when the path is refused or the file is missing, unreadable or not a picture.
    Graphics::Bitmap* DecodeN(const String& path, Graphics::BitmapPixelFormat pixelFormat) const;

private:
    bool constructed_ = false;
};

/// Player state codes: 2..6 are the states of a player whose clip is open.
enum PlayerState {
    PLAYER_STATE_CREATED = 0,      // built, not yet Construct()ed
    PLAYER_STATE_INITIALIZED = 1,  // Construct()ed, no clip open
    PLAYER_STATE_OPENED = 2,
    PLAYER_STATE_ENDOFCLIP = 3,
    PLAYER_STATE_STOPPED = 4,
    PLAYER_STATE_PAUSED = 5,
    PLAYER_STATE_PLAYING = 6,
    PLAYER_STATE_CLOSED = 7,
    PLAYER_STATE_ERROR = 8,
};

enum PlayerErrorReason {
    PLAYER_ERROR_NONE = 0,
    PLAYER_ERROR_INVALID_DATA = 1,
    PLAYER_ERROR_DEVICE_FAILED = 2,
    PLAYER_ERROR_OUT_OF_MEMORY = 3,
};

/// Player events, delivered on the event thread.
class IPlayerEventListener {
public:
    virtual ~IPlayerEventListener();
    virtual void OnPlayerOpened(unsigned long r) = 0;
    virtual void OnPlayerEndOfClip() = 0;
    virtual void OnPlayerSeekCompleted(unsigned long r);
    virtual void OnPlayerBuffering(int percent) = 0;
    virtual void OnPlayerErrorOccurred(PlayerErrorReason reason) = 0;
    virtual void OnPlayerInterrupted() = 0;
    virtual void OnPlayerReleased() = 0;
};

namespace detail {
struct PlayerData;
}

/// Plays one sound clip on a mixer channel of its own. The audio device opens with the first player.
class Player : public Object {
public:
    Player();
    /// Stops and releases the clip and its channel.
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    /// Binds the player to its listener; pVideoBuffer must be null (audio only).
    result Construct(IPlayerEventListener& listener, const Graphics::Bitmap* pVideoBuffer = nullptr);
    /// Decodes the whole clip at a "/Res/" path; E_SUCCESS only when the clip is usable.
    result OpenFile(const String& path, bool isAsync = false);
    result Close();
    /// Plays from the start when opened, stopped or ended; resumes when paused; restarts when playing.
    result Play();
    result Stop();
    /// Only while playing.
    result Pause();
    /// A PlayerState code.
    int GetState() const;
    bool IsLooping() const;
    result SetLooping(bool looping);
    /// 0..100.
    int GetVolume() const;
    /// 0..100; other values are refused with E_OUT_OF_RANGE.
    result SetVolume(int volume);

private:
    detail::PlayerData* data_ = nullptr;
};

}  // namespace Media
}  // namespace Host
