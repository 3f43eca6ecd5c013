// Build tool: paints the game's 22 pictures into the resource folder at densities 1, 2 and 3 (2x/ and
// 3x/ beside the 1x files) and the application icon's theme tree (hicolor/...) into the icon folder.
// Usage: swishmo-make-pictures RES_DIR ICON_DIR. Same output on every run.
#include <cstdio>
#include <string>

#include "Icons.h"
#include "Layout.h"
#include "Paint.h"
#include "Pictures.h"

namespace {

void Write(cairo_surface_t* s, const std::string& dir, const char* name) {
    paint::SavePng(s, dir, name);
    cairo_surface_destroy(s);
}

// Every picture except the icon, drawn at the current density into dir.
void WritePictures(const std::string& dir) {
    using namespace layout;
    using namespace pictures;
    Write(Ball(), dir, "ball.png");
    const char* backgrounds[kBackgroundCount] = {"background1.png", "background2.png", "background3.png",
                                                 "background4.png"};
    for (int i = 0; i < kBackgroundCount; ++i) Write(Background(i), dir, backgrounds[i]);
    Write(Basket(), dir, "basket.png");
    Write(Board(), dir, "board.png");
    Write(Badge("X2", 0xFFB531, 0xD9661A), dir, "X2.png");
    Write(Badge("X3", 0xFF4F7A, 0xA81E5C), dir, "X3.png");
    Write(Popup("WOW!", 0xFFF27A, 0xFF9F1C, 0xD63AF9), dir, "wow.png");
    Write(Popup("YEE-HAA!", 0xFFFFFF, 0xFFD84A, 0x2FB84A), dir, "yehaa.png");
    Write(Popup("CLEAN!", 0xFFFFFF, 0xA8F5FF, 0x1CB5E0), dir, "clean.png");
    Write(SettingsGear(), dir, "settings.png");
    Write(Button("BACK", kBackW, kBackH, kBackTopMargin, 0x5C6A8A, 0x2A3350), dir, "back.png");
    Write(TimeUp(), dir, "timeup.png");
    Write(Button("PLAY AGAIN", kPlayAgainW, kPlayAgainH, 0, 0x4CD964, 0x1E8C3A), dir, "playAgain.png");
    Write(BallStart(), dir, "ballStart.png");
    Write(Target(), dir, "target.png");
    Write(CheckMark(true), dir, "check_mark.png");
    Write(CheckMark(false), dir, "check_unmark.png");
    Write(ResultLabel("SCORE", kScoreLabelW), dir, "score.png");
    Write(ResultLabel("HIGH SCORE", kHighLabelW), dir, "HighScore.png");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s RES_DIR ICON_DIR\n", argv[0]);
        return 2;
    }
    const std::string res = argv[1], iconDir = argv[2];
    paint::MakeDirs(res);
    using namespace layout;
    using namespace pictures;

    // Density 1 into RES_DIR, 2 and 3 into RES_DIR/2x and RES_DIR/3x: the same drawing, finer.
    for (int density = 1; density <= 3; ++density) {
        const std::string dir = density == 1 ? res : res + "/" + std::to_string(density) + "x";
        paint::MakeDirs(dir);
        paint::SetDensity(density);
        WritePictures(dir);
    }
    paint::SetDensity(1);
    icons::WriteAll(iconDir);
    return 0;
}
