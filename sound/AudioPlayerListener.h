// AudioPlayerListener: the one listener that all six sound-effect players report to.
// Every event is ignored: no player event changes the program's state. Depends on Host/Media.h.
#pragma once

#include "Host/Media.h"

class AudioPlayerListener : public Host::Media::IPlayerEventListener {
public:
    AudioPlayerListener();
    ~AudioPlayerListener() override;

    void OnPlayerOpened(unsigned long r) override;
    void OnPlayerEndOfClip() override;
    void OnPlayerBuffering(int percent) override;
    void OnPlayerErrorOccurred(Host::Media::PlayerErrorReason reason) override;
    void OnPlayerInterrupted() override;
    void OnPlayerReleased() override;
};
