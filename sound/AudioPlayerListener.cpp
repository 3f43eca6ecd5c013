// AudioPlayerListener: receives the events of the six sound-effect players and ignores each one.

#include "sound/AudioPlayerListener.h"

AudioPlayerListener::AudioPlayerListener() {}

AudioPlayerListener::~AudioPlayerListener() {}

void AudioPlayerListener::OnPlayerOpened(unsigned long) {}

void AudioPlayerListener::OnPlayerEndOfClip() {}

void AudioPlayerListener::OnPlayerBuffering(int) {}

void AudioPlayerListener::OnPlayerErrorOccurred(Host::Media::PlayerErrorReason) {}

void AudioPlayerListener::OnPlayerInterrupted() {}

void AudioPlayerListener::OnPlayerReleased() {}
