// Build tool: paints the game's 22 pictures into the resource folder and the application icon's theme
// tree (hicolor/...) into the icon folder. Usage: swishmo-make-pictures RES_DIR ICON_DIR. Same output
// on every run.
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

    Write(Ball(), res, "ball.png");
    const char* backgrounds[kBackgroundCount] = {"background1.png", "background2.png", "background3.png",
                                                 "background4.png"};
    for (int i = 0; i < kBackgroundCount; ++i) Write(Background(i), res, backgrounds[i]);
    Write(Basket(), res, "basket.png");
    Write(Board(), res, "board.png");
    Write(Badge("X2", 0xFFB531, 0xD9661A), res, "X2.png");
    Write(Badge("X3", 0xFF4F7A, 0xA81E5C), res, "X3.png");
    Write(Popup("WOW!", 0xFFF27A, 0xFF9F1C, 0xD63AF9), res, "wow.png");
    Write(Popup("YEE-HAA!", 0xFFFFFF, 0xFFD84A, 0x2FB84A), res, "yehaa.png");
    Write(Popup("CLEAN!", 0xFFFFFF, 0xA8F5FF, 0x1CB5E0), res, "clean.png");
    Write(SettingsGear(), res, "settings.png");
    Write(Button("BACK", kBackW, kBackH, kBackTopMargin, 0x5C6A8A, 0x2A3350), res, "back.png");
    Write(TimeUp(), res, "timeup.png");
    Write(Button("PLAY AGAIN", kPlayAgainW, kPlayAgainH, 0, 0x4CD964, 0x1E8C3A), res, "playAgain.png");
    Write(BallStart(), res, "ballStart.png");
    Write(Target(), res, "target.png");
    Write(CheckMark(true), res, "check_mark.png");
    Write(CheckMark(false), res, "check_unmark.png");
    Write(ResultLabel("SCORE", kScoreLabelW), res, "score.png");
    Write(ResultLabel("HIGH SCORE", kHighLabelW), res, "HighScore.png");
    icons::WriteAll(iconDir);
    return 0;
}
