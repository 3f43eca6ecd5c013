// AudioPlay: opens the game's six sound clips, plays and pauses them, and applies silent mode to their
// volumes and to the volume globals that the side keys step.

#include "sound/AudioPlay.h"

#include "Host/System.h"
#include "sound/AudioPlayerListener.h"

using Host::Media::Player;

// Copies of the players' volumes, not the volumes themselves: writing one here changes no sound
// until SetVolume is called on its player. They stay 0 until AudioPlayerOpen reads the real
// values.
int player1Volume = 0;
int player2Volume = 0;
int player3Volume = 0;
int player4Volume = 0;
int player5Volume = 0;
int player6Volume = 0;

namespace {

constexpr int kPlayerCount = 6;

// A failed read leaves the preset false: silent mode off.
bool ReadSilentMode() {
    bool silent = false;
    Host::System::SettingInfo::GetValue(L"SilentMode", silent);
    return silent;
}

Player* NewConstructedPlayer(AudioPlayerListener& listener) {
    Player* player = new Player();
    player->Construct(listener, nullptr);
    return player;
}

}  // namespace

AudioPlay::AudioPlay() {
    bSilentMode = false;
    bOpened = false;
    pPlayerListener = new AudioPlayerListener();
    pPlayer1 = NewConstructedPlayer(*pPlayerListener);
    pPlayer2 = NewConstructedPlayer(*pPlayerListener);
    pPlayer3 = NewConstructedPlayer(*pPlayerListener);
    pPlayer4 = NewConstructedPlayer(*pPlayerListener);
    pPlayer5 = NewConstructedPlayer(*pPlayerListener);
    pPlayer6 = NewConstructedPlayer(*pPlayerListener);
}

// The players go first, so that none of them can report to a deleted listener.
AudioPlay::~AudioPlay() {
    // Holds the addresses of the members, so the loop can null each pointer as it deletes the
    // player.
    Player** players[kPlayerCount] = {&pPlayer1, &pPlayer2, &pPlayer3, &pPlayer4, &pPlayer5, &pPlayer6};
    for (Player** player : players) {
        if (*player) {
            (*player)->Stop();
            delete *player;
            *player = nullptr;
        }
    }
    delete pPlayerListener;
    pPlayerListener = nullptr;
}

void AudioPlay::AudioPlayerOpen() {
    if (bOpened) return;
    struct Clip {
        Player* player;
        const wchar_t* path;
        int* volume;
    };
    const Clip clips[kPlayerCount] = {
        {pPlayer1, L"/Res/Rebounds.MP3", &player1Volume}, {pPlayer2, L"/Res/GoBasket.mp3", &player2Volume},
        {pPlayer3, L"/Res/clean.wav", &player3Volume},    {pPlayer4, L"/Res/yehaa.wav", &player4Volume},
        {pPlayer5, L"/Res/airhorn.wav", &player5Volume},  {pPlayer6, L"/Res/pip.wav", &player6Volume},
    };
    for (const Clip& clip : clips) {
        // A synchronous open returns its outcome here and the listener is not called. A fresh
        // player then reports volume 100.
        if (clip.player->OpenFile(clip.path, false) != Host::E_SUCCESS) return;
        *clip.volume = clip.player->GetVolume();
    }
    bOpened = true;
    // With the snapshot still false from the constructor and silent mode on, the volumes just read
    // as 100 drop to 0 here.
    CheckIFSetSilent();
}

// A paused player continues from where it was paused; otherwise the clip starts at its beginning.
void AudioPlay::AudioPlayerPlay(Player* player) { player->Play(); }

void AudioPlay::AudioPlayerPause(Player* player) {
    // GetState first notices a clip that has played to its end, so a finished effect is not
    // paused.
    if (player->GetState() == Host::Media::PLAYER_STATE_PLAYING) player->Pause();
}

// Despite the name this pauses: each effect keeps its position, and its next Play resumes there.
void AudioPlay::StopAllPlay() {
    AudioPlayerPause(pPlayer1);
    AudioPlayerPause(pPlayer2);
    AudioPlayerPause(pPlayer3);
    AudioPlayerPause(pPlayer4);
    AudioPlayerPause(pPlayer5);
    AudioPlayerPause(pPlayer6);
}

void AudioPlay::AudioPlayerStop(Player* player) {
    // A looping change takes effect only at the next Play, so clearing it here makes that one play
    // once.
    if (player->IsLooping()) player->SetLooping(false);
    player->Stop();
}

void AudioPlay::AudioPlayerClose(Player* player) { player->Close(); }

void AudioPlay::CheckIFSlientAudio() { bSilentMode = ReadSilentMode(); }

void AudioPlay::CheckIFSetSilent() {
    // Setting on and snapshot false mutes. Setting on and snapshot true returns, keeping any
    // volume raised since. Setting off also returns and restores nothing.
    if (!ReadSilentMode() || bSilentMode) return;
    pPlayer1->SetVolume(0);
    pPlayer2->SetVolume(0);
    pPlayer3->SetVolume(0);
    pPlayer4->SetVolume(0);
    pPlayer5->SetVolume(0);
    pPlayer6->SetVolume(0);
    player1Volume = 0;
    player2Volume = 0;
    player3Volume = 0;
    player4Volume = 0;
    player5Volume = 0;
    player6Volume = 0;
}
