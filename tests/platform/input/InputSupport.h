// A stand-in for the running application as the pointer input sees it: it keeps one touch at a time,
// as the runtime does, and writes every touch, key, mute and focus request to a journal.
#pragma once

#include <string>
#include <vector>

#include "app/PointerInput.h"

namespace inputtest {

class FakeHost : public Host::App::detail::PointerHost {
public:
    void TouchPress(int x, int y) override {
        if (touchDown) return;
        touchDown = true;
        Log("press", x, y);
    }
    void TouchMove(int x, int y) override {
        if (touchDown) Log("move", x, y);
    }
    void TouchRelease(int x, int y) override {
        if (!touchDown) return;
        touchDown = false;
        Log("release", x, y);
    }
    bool IsTouchDown() const override { return touchDown; }
    void Key(Host::Ui::KeyCode code, bool pressed) override {
        journal.push_back(std::string(pressed ? "key down " : "key up ") + std::to_string(code));
    }
    bool IsForeground() const override { return foreground; }
    void ToggleMute() override { journal.push_back("mute"); }
    void RequestFocus() override { journal.push_back("focus"); }
    // A window showing the form at windowScale times its size, with no bars.
    void MouseToForm(int x, int y, int& formX, int& formY) const override {
        formX = x / windowScale;
        formY = y / windowScale;
    }
    void FingerToForm(float fx, float fy, int& formX, int& formY) const override {
        formX = static_cast<int>(fx * 800);
        formY = static_cast<int>(fy * 480);
    }
    int windowScale = 1;

    /// The journal's entries that start with prefix.
    std::vector<std::string> Only(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& e : journal) {
            if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
        }
        return out;
    }

    std::vector<std::string> journal;
    bool touchDown = false;
    bool foreground = true;

private:
    void Log(const char* what, int x, int y) {
        journal.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y));
    }
};

}  // namespace inputtest
