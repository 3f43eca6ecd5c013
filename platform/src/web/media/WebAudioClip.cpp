// PLATFORM: WEB (WebAudio). The clips for Host::Media::Player: each player holds one of the site's clips
// (media/WebAudio.js; silent until its file has come and been decoded) and a gain node of its own. The page is only asked whether a started
// clip has played to its end, so no audio callback touches a player. Also the whole-output mute.
// DEPENDS: emscripten (EM_JS), media/WebAudio.js, media/ClipBackend.h.
// LIMITATIONS: a player opens only the site's clips (the stand-ins in the resource folder).

#include <emscripten.h>

#include <memory>
#include <string>

#include "media/AudioOutput.h"
#include "media/ClipBackend.h"

namespace Host {
namespace Media {
namespace detail {

namespace {

EM_JS(int, js_player_new, (int volume), { return Module.hostAudio.newPlayer(volume); });
EM_JS(void, js_player_free, (int id), { Module.hostAudio.freePlayer(id); });
EM_JS(int, js_clip_of, (const char* path), { return Module.hostAudio.clipOf(UTF8ToString(path)); });
EM_JS(int, js_has_output, (), { return Module.hostAudio.hasOutput() ? 1 : 0; });
EM_JS(void, js_player_play, (int id, int clip, double offset, int loop), {
    Module.hostAudio.play(id, clip, offset, !!loop);
});
EM_JS(void, js_player_stop, (int id), { Module.hostAudio.stop(id); });
EM_JS(double, js_player_pause, (int id), { return Module.hostAudio.pause(id); });
EM_JS(int, js_player_has_ended, (int id), { return Module.hostAudio.hasEnded(id) ? 1 : 0; });
EM_JS(void, js_player_set_volume, (int id, int volume), { Module.hostAudio.setVolume(id, volume); });
EM_JS(void, js_output_set_muted, (int on), { Module.hostAudio.setMuted(!!on); });
EM_JS(int, js_output_is_muted, (), { return Module.hostAudio.isMuted() ? 1 : 0; });

constexpr int kNoClip = -1;

class WebAudioClip final : public ClipBackend {
public:
    ~WebAudioClip() override {
        if (id_) js_player_free(id_);
    }

    void Attach(int volume) override { id_ = js_player_new(volume); }

    result Open(const std::string& realPath) override {
        clip_ = js_clip_of(realPath.c_str());
        // With no sound output nothing can be decoded: the clip opens and plays silently, as the
        // desktop's silent driver does.
        if (clip_ == kNoClip && js_has_output()) return E_INVALID_FORMAT;
        return E_SUCCESS;
    }

    void Close() override {
        js_player_stop(id_);
        clip_ = kNoClip;
        paused_ = false;
    }

    result Start(bool looping) override {
        Play(0.0, looping);
        return E_SUCCESS;
    }

    void Resume(bool looping) override { Play(pausedAt_, looping); }

    void Pause() override {
        pausedAt_ = js_player_pause(id_);
        paused_ = true;
    }

    void Stop() override {
        js_player_stop(id_);
        paused_ = false;
    }

    void SetVolume(int volume) override {
        if (id_) js_player_set_volume(id_, volume);
    }

    // A paused clip has been stopped on the page, which would count it as ended: it is not.
    bool HasEnded() override { return !paused_ && js_player_has_ended(id_); }

private:
    void Play(double offset, bool looping) {
        js_player_play(id_, clip_, offset, looping ? 1 : 0);
        paused_ = false;
    }

    int id_ = 0;          // the page's player, made at Attach
    int clip_ = kNoClip;  // a decoded clip, or none (no sound output: the clip ends at once)
    double pausedAt_ = 0.0;
    bool paused_ = false;
};

}  // namespace

std::unique_ptr<ClipBackend> NewClipBackend() { return std::make_unique<WebAudioClip>(); }

void SetOutputMuted(bool muted) { js_output_set_muted(muted ? 1 : 0); }
bool IsOutputMuted() { return js_output_is_muted() != 0; }

}  // namespace detail
}  // namespace Media
}  // namespace Host
