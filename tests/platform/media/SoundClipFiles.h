// Test helpers for sound: a temporary resource folder that "/Res/" points at while it lives, small
// PCM WAV clips written byte by byte, MP3 clips made with the lame tool, and a bounded wait on a
// player's state. Depends on Host/Media.h, GoogleTest's runner environment and POSIX.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Host/Media.h"

namespace soundtest {

/// Points SWISHMO_RES_DIR at a fresh folder for the helper's lifetime, then restores it.
class TempResourceFolder {
public:
    TempResourceFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "swishmo-sound-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) path_ = buf.data();
        const char* old = std::getenv("SWISHMO_RES_DIR");
        hadPrevious_ = old != nullptr;
        if (old) previous_ = old;
        setenv("SWISHMO_RES_DIR", path_.c_str(), 1);
    }
    ~TempResourceFolder() {
        if (hadPrevious_) {
            setenv("SWISHMO_RES_DIR", previous_.c_str(), 1);
        } else {
            unsetenv("SWISHMO_RES_DIR");
        }
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempResourceFolder(const TempResourceFolder&) = delete;
    TempResourceFolder& operator=(const TempResourceFolder&) = delete;

    bool Ok() const { return !path_.empty(); }
    /// The real path of a file named name in the folder.
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

inline void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>((value >> (8 * i)) & 0xFF));
}

/// A mono 16-bit PCM WAV file of a 440 Hz tone lasting milliseconds (0 gives a header with no samples).
inline std::vector<uint8_t> ToneWavBytes(int milliseconds, int sampleRate = 22050) {
    const uint32_t frames = static_cast<uint32_t>(static_cast<int64_t>(sampleRate) * milliseconds / 1000);
    const uint32_t dataBytes = frames * 2;
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    PutLe(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(out, 16, 4);                                  // fmt chunk size
    PutLe(out, 1, 2);                                   // PCM
    PutLe(out, 1, 2);                                   // mono
    PutLe(out, static_cast<uint32_t>(sampleRate), 4);   // frames per second
    PutLe(out, static_cast<uint32_t>(sampleRate) * 2, 4);  // bytes per second
    PutLe(out, 2, 2);                                   // bytes per frame
    PutLe(out, 16, 2);                                  // bits per sample
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe(out, dataBytes, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        double s = std::sin(2.0 * 3.14159265358979 * 440.0 * i / sampleRate);
        PutLe(out, static_cast<uint32_t>(static_cast<int16_t>(s * 8000.0)) & 0xFFFF, 2);
    }
    return out;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

inline bool WriteToneWav(const std::string& path, int milliseconds) {
    return WriteBytes(path, ToneWavBytes(milliseconds));
}

inline bool HaveLame() { return std::system("command -v lame >/dev/null 2>&1") == 0; }

/// Encodes a WAV file into an MP3 file with lame; false when lame is missing or fails.
inline bool EncodeMp3WithLame(const std::string& wavPath, const std::string& mp3Path) {
    std::string command = "lame --quiet '" + wavPath + "' '" + mp3Path + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

/// Polls the player until it reports state, for at most timeoutMs; true when it did.
inline bool WaitForState(const Host::Media::Player& player, int state, int timeoutMs = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (player.GetState() != state) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

/// A listener that counts what it hears and remembers the last open result.
class RecordingListener : public Host::Media::IPlayerEventListener {
public:
    void OnPlayerOpened(unsigned long r) override {
        ++opened;
        lastOpenResult = r;
    }
    void OnPlayerEndOfClip() override { ++other; }
    void OnPlayerBuffering(int) override { ++other; }
    void OnPlayerErrorOccurred(Host::Media::PlayerErrorReason) override { ++other; }
    void OnPlayerInterrupted() override { ++other; }
    void OnPlayerReleased() override { ++other; }

    int opened = 0;
    int other = 0;
    unsigned long lastOpenResult = ~0UL;
};

}  // namespace soundtest
