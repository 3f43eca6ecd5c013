// Build tool: synthesises the game's six sound effects as 16-bit mono PCM at 44100 Hz.
// Usage: swishmo-make-sounds WAV_DIR MP3_SOURCE_DIR. The four WAV clips go to WAV_DIR; the two clips
// that ship as MP3 go to MP3_SOURCE_DIR as WAV, for the build to encode. Both folders must exist.
// Same output on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Random.h"

namespace {

constexpr double kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
// Every clip is levelled to this RMS, and its peaks kept under the ceiling (-1.5 dBFS).
constexpr double kTargetRms = 0.125;
constexpr double kCeiling = 0.84;

using Samples = std::vector<double>;

Samples Silence(double seconds) { return Samples(size_t(seconds * kRate + 0.5), 0.0); }

double Time(size_t i) { return double(i) / kRate; }

// A second-order filter after the well-known audio cookbook formulas.
class Biquad {
public:
    static Biquad BandPass(double freq, double q) { Biquad f; f.SetBandPass(freq, q); return f; }
    static Biquad LowPass(double freq, double q) { Biquad f; f.SetLowPass(freq, q); return f; }
    static Biquad HighPass(double freq, double q) { Biquad f; f.SetHighPass(freq, q); return f; }

    void SetBandPass(double freq, double q) {
        const double w = 2 * kPi * freq / kRate, alpha = std::sin(w) / (2 * q);
        Set(alpha, 0, -alpha, 1 + alpha, -2 * std::cos(w), 1 - alpha);
    }
    void SetLowPass(double freq, double q) {
        const double w = 2 * kPi * freq / kRate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        Set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }
    void SetHighPass(double freq, double q) {
        const double w = 2 * kPi * freq / kRate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        Set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }
    double Run(double x) {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    void Set(double b0, double b1, double b2, double a0, double a1, double a2) {
        b0_ = b0 / a0;
        b1_ = b1 / a0;
        b2_ = b2 / a0;
        a1_ = a1 / a0;
        a2_ = a2 / a0;
    }
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

double Noise(paint::Random& rnd) { return rnd.Range(-1, 1); }

// Rises from 0 to 1 over attack seconds, falls back to 0 over the last release seconds.
double AttackRelease(double t, double length, double attack, double release) {
    double g = 1;
    if (t < attack) g = std::sin(0.5 * kPi * t / attack);
    if (t > length - release) g = std::min(g, std::max(0.0, (length - t) / release));
    return g * g;
}

// A band-limited buzz: harmonics of phase with amplitudes falling as 1/n^tilt, up to 7 kHz.
double Buzz(double phase, double freq, double tilt) {
    double sum = 0;
    for (int n = 1; n * freq < 7000; ++n) sum += std::sin(n * phase) / std::pow(n, tilt);
    return sum;
}

// ---- The six clips ----------------------------------------------------------------------------

// A ball on the rim or the board: a low thud, the clang of the steel, and the slap of the impact.
Samples Rebound() {
    Samples out = Silence(0.42);
    paint::Random rnd(101);
    Biquad slap = Biquad::LowPass(2200, 0.7);
    const double partials[][3] = {{612, 0.38, 0.13}, {1347, 0.22, 0.085}, {2163, 0.13, 0.05}, {3080, 0.08, 0.035}};
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = Time(i);
        const double freq = 68 + 95 * std::exp(-t / 0.025);
        phase += 2 * kPi * freq / kRate;
        const double thud = std::sin(phase) * std::exp(-t / 0.075);
        double clang = 0;
        for (const auto& p : partials) clang += p[1] * std::sin(2 * kPi * p[0] * t) * std::exp(-t / p[2]);
        const double hit = slap.Run(Noise(rnd)) * std::exp(-t / 0.007);
        out[i] = (thud + 0.55 * clang + 0.7 * hit) * AttackRelease(t, 0.42, 0.0015, 0.05);
    }
    return out;
}

// Air rushing through the net: noise in a band that slides down as the ball drops.
void AddSwish(Samples& out, double start, double length, double fromHz, double toHz, double gain, uint64_t seed) {
    paint::Random rnd(seed);
    Biquad band, air = Biquad::HighPass(3000, 0.7);
    const size_t first = size_t(start * kRate);
    for (size_t i = 0; i < size_t(length * kRate) && first + i < out.size(); ++i) {
        const double t = Time(i), u = t / length;
        if (i % 32 == 0) band.SetBandPass(fromHz * std::pow(toHz / fromHz, u), 1.4);
        const double env = std::pow(std::sin(kPi * std::pow(u, 0.6)), 2);
        const double n = Noise(rnd);
        out[first + i] += gain * env * (band.Run(n) + 0.25 * air.Run(n));
    }
}

// A crowd cheering: many voiced "ah"s at different pitches over a bed of crowd noise.
void AddCheer(Samples& out, double start, double length, double gain) {
    paint::Random rnd(303);
    const size_t first = size_t(start * kRate);
    const int kVoices = 22;
    for (int v = 0; v < kVoices; ++v) {
        const double f0 = rnd.Range(170, 420), onset = rnd.Range(0, 0.22), rate = rnd.Range(4.5, 7.5);
        const double f1 = rnd.Range(650, 850), f2 = rnd.Range(1050, 1400), amp = rnd.Range(0.5, 1.0);
        const double vibPhase = rnd.Range(0, 2 * kPi), voiceLen = length - onset - rnd.Range(0, 0.2);
        Biquad form1 = Biquad::BandPass(f1, 5), form2 = Biquad::BandPass(f2, 6);
        double phase = 0;
        const size_t begin = first + size_t(onset * kRate);
        for (size_t i = 0; i < size_t(voiceLen * kRate) && begin + i < out.size(); ++i) {
            const double t = Time(i);
            const double freq = f0 * (1 + 0.12 * std::min(t / 0.25, 1.0)) * (1 + 0.025 * std::sin(2 * kPi * rate * t + vibPhase));
            phase += 2 * kPi * freq / kRate;
            const double src = Buzz(phase, freq, 1.1);
            const double env = AttackRelease(t, voiceLen, 0.08, voiceLen * 0.55);
            out[begin + i] += gain * amp * env * (form1.Run(src) + 0.6 * form2.Run(src)) / kVoices * 3.0;
        }
    }
    Biquad bed = Biquad::BandPass(1100, 0.8);
    for (size_t i = 0; i < size_t(length * kRate) && first + i < out.size(); ++i) {
        const double t = Time(i);
        const double wobble = 0.75 + 0.25 * std::sin(2 * kPi * 3.1 * t) * std::sin(2 * kPi * 1.3 * t + 1);
        out[first + i] += gain * 0.35 * wobble * AttackRelease(t, length, 0.12, length * 0.6) * bed.Run(Noise(rnd));
    }
}

Samples GoBasket() {
    Samples out = Silence(1.5);
    AddSwish(out, 0.0, 0.36, 5200, 2200, 1.0, 202);
    AddCheer(out, 0.12, 1.38, 0.8);
    return out;
}

Samples Clean() {
    Samples out = Silence(0.62);
    AddSwish(out, 0.0, 0.5, 7500, 2600, 1.0, 404);
    AddSwish(out, 0.08, 0.42, 3200, 1500, 0.45, 405);
    return out;
}

// "Yee-haa!": a voiced glide through the vowels i and a, with a breath for the h.
Samples Yehaa() {
    const double length = 1.15;
    Samples out = Silence(length);
    paint::Random rnd(505);
    Biquad f1, f2, f3;
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = Time(i);
        // Pitch: up through "yee", a jump at "haa", up and then the falling whoop.
        double pitch;
        if (t < 0.36)
            pitch = 250 + 150 * (t / 0.36);
        else if (t < 0.62)
            pitch = 430 + 110 * std::sin(0.5 * kPi * (t - 0.36) / 0.26);
        else
            pitch = 540 - 250 * std::pow((t - 0.62) / (length - 0.62), 1.3);
        pitch *= 1 + 0.03 * std::sin(2 * kPi * 6 * t) * std::min(1.0, t / 0.3);
        // Vowel: i (300, 2300, 3000) until 0.36 s, sliding into a (760, 1220, 2600).
        const double v = std::clamp((t - 0.34) / 0.12, 0.0, 1.0);
        if (i % 32 == 0) {
            f1.SetBandPass(300 + (760 - 300) * v, 6);
            f2.SetBandPass(2300 + (1220 - 2300) * v, 9);
            f3.SetBandPass(3000 + (2600 - 3000) * v, 10);
        }
        phase += 2 * kPi * pitch / kRate;
        // The voice drops away for the "h", where breath carries the sound.
        const double h = std::exp(-std::pow((t - 0.41) / 0.035, 2));
        const double voice = Buzz(phase, pitch, 1.0) * (1 - 0.85 * h);
        const double breath = Noise(rnd) * (0.9 * h + 0.04);
        const double src = voice + 3.0 * breath;
        const double sound = 1.0 * f1.Run(src) + 0.7 * f2.Run(src) + 0.35 * f3.Run(src);
        out[i] = sound * AttackRelease(t, length, 0.04, 0.25);
    }
    return out;
}

// A two-tone air horn with the reedy buzz of a compressed-air trumpet.
Samples AirHorn() {
    const double length = 1.05;
    Samples out = Silence(length);
    const double tones[] = {311.1, 369.99, 466.16};
    const double weights[] = {1.0, 0.85, 0.45};
    double phases[3] = {0, 0, 0};
    Biquad tone = Biquad::LowPass(4200, 0.7), body = Biquad::HighPass(180, 0.7);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = Time(i);
        const double bend = 1 - 0.04 * std::exp(-t / 0.03);
        double sum = 0;
        for (int k = 0; k < 3; ++k) {
            const double freq = tones[k] * bend * (1 + 0.002 * std::sin(2 * kPi * (5 + k) * t));
            phases[k] += 2 * kPi * freq / kRate;
            sum += weights[k] * Buzz(phases[k], freq, 0.9);
        }
        const double reed = std::tanh(0.35 * sum);
        out[i] = body.Run(tone.Run(reed)) * AttackRelease(t, length, 0.03, 0.14);
    }
    return out;
}

// The countdown pip: a short bright beep.
Samples Pip() {
    const double length = 0.16;
    Samples out = Silence(length);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = Time(i);
        const double tone = std::sin(2 * kPi * 1320 * t) + 0.2 * std::sin(2 * kPi * 2640 * t);
        const double env = t < 0.07 ? 1.0 : std::exp(-(t - 0.07) / 0.025);
        out[i] = tone * env * AttackRelease(t, length, 0.004, 0.02);
    }
    return out;
}

// ---- Levels and output ------------------------------------------------------------------------

double Rms(const Samples& s) {
    double sum = 0;
    for (double x : s) sum += x * x;
    return std::sqrt(sum / std::max<size_t>(1, s.size()));
}

// Above the knee, peaks bend smoothly towards the ceiling and never pass it.
double SoftLimit(double x) {
    const double knee = 0.6, a = std::fabs(x);
    if (a <= knee) return x;
    const double room = kCeiling - knee;
    return std::copysign(knee + room * std::tanh((a - knee) / room), x);
}

// Levels the clip to the common RMS, bending only the loudest peaks, then fades its very ends.
void Level(Samples& s) {
    for (int pass = 0; pass < 6; ++pass) {
        const double gain = kTargetRms / Rms(s);
        for (double& x : s) x = SoftLimit(x * gain);
    }
    const size_t fadeIn = size_t(0.004 * kRate), fadeOut = size_t(0.012 * kRate);
    for (size_t i = 0; i < fadeIn && i < s.size(); ++i) s[i] *= double(i) / fadeIn;
    for (size_t i = 0; i < fadeOut && i < s.size(); ++i) s[s.size() - 1 - i] *= double(i) / fadeOut;
}

void PutLe(std::FILE* f, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(int((v >> (8 * i)) & 0xFF), f);
}

void WriteWav(const Samples& s, const std::string& dir, const char* name) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    const uint32_t dataBytes = uint32_t(s.size() * 2);
    std::fputs("RIFF", f);
    PutLe(f, 36 + dataBytes, 4);
    std::fputs("WAVEfmt ", f);
    PutLe(f, 16, 4);
    PutLe(f, 1, 2);  // PCM
    PutLe(f, 1, 2);  // mono
    PutLe(f, uint32_t(kRate), 4);
    PutLe(f, uint32_t(kRate) * 2, 4);
    PutLe(f, 2, 2);
    PutLe(f, 16, 2);
    std::fputs("data", f);
    PutLe(f, dataBytes, 4);
    for (double x : s) {
        const long v = std::lround(std::clamp(x, -1.0, 1.0) * 32767.0);
        PutLe(f, uint32_t(int16_t(v)) & 0xFFFF, 2);
    }
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

void Emit(Samples s, const std::string& dir, const char* name) {
    Level(s);
    WriteWav(s, dir, name);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WAV_DIR MP3_SOURCE_DIR\n", argv[0]);
        return 2;
    }
    const std::string wavDir = argv[1], mp3Dir = argv[2];
    Emit(Rebound(), mp3Dir, "Rebounds.wav");
    Emit(GoBasket(), mp3Dir, "GoBasket.wav");
    Emit(Clean(), wavDir, "clean.wav");
    Emit(Yehaa(), wavDir, "yehaa.wav");
    Emit(AirHorn(), wavDir, "airhorn.wav");
    Emit(Pip(), wavDir, "pip.wav");
    return 0;
}
