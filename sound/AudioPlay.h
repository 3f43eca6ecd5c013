// AudioPlay: the game's six sound effects, each on a player of its own, with silent mode and the
// volume globals that the side keys step. Depends on Host/Media.h and Host/System.h.
#pragma once

#include "Host/Media.h"

class AudioPlayerListener;

// Volume of each player as the program last set or read it (0..100).
extern int player1Volume;
extern int player2Volume;
extern int player3Volume;
extern int player4Volume;
extern int player5Volume;
extern int player6Volume;

class AudioPlay {
public:
    AudioPlay();
    virtual ~AudioPlay();

    /// Opens the six clips once; stops at the first that fails.
    void AudioPlayerOpen();
    void AudioPlayerPlay(Host::Media::Player* player);
    /// Pauses the player only while it is playing.
    void AudioPlayerPause(Host::Media::Player* player);
    /// Pauses every playing effect.
    void StopAllPlay();
    void AudioPlayerStop(Host::Media::Player* player);
    void AudioPlayerClose(Host::Media::Player* player);
    /// Records whether silent mode is on now (called on every key press).
    void CheckIFSlientAudio();
    /// Mutes everything when silent mode is on, unless the last key press found it already on.
    void CheckIFSetSilent();

    Host::Media::Player* pPlayer1;  // "/Res/Rebounds.MP3"
    Host::Media::Player* pPlayer2;  // "/Res/GoBasket.mp3"
    Host::Media::Player* pPlayer3;  // "/Res/clean.wav"
    Host::Media::Player* pPlayer4;  // "/Res/yehaa.wav"
    Host::Media::Player* pPlayer5;  // "/Res/airhorn.wav"
    Host::Media::Player* pPlayer6;  // "/Res/pip.wav"
    AudioPlayerListener* pPlayerListener;
    bool bOpened;
    bool bSilentMode;
};
