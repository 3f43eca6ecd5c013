// Build tool: composes each screen of the game from the generated pictures, at the places and in the
// order the game draws them, so that people can look at the result. Usage:
// swishmo-contact-sheet RES_DIR OUT_DIR. Depends on cairo, Paint.h and Layout.h.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "Layout.h"
#include "Paint.h"

namespace {

using namespace layout;

// Paints sample screens from the PNG pictures in one folder and saves each as a PNG in another:
// playing fields, results, a settings page, hoop close-ups and a sheet of single pictures. One
// Sheet, made in main, loads pictures on demand and lends them to the drawing functions until the
// run ends. A full screen starts in NewScreen, is filled by one or more Draw functions and ends in
// Finish, which saves and frees it. Within a screen, later paint covers earlier paint, so the
// order of calls is the layering. Scores, clocks and ball positions are fixed samples.
constexpr double kPi = 3.14159265358979323846;

// Owns the loaded surfaces, one per file name, and frees them in its destructor. Pass it by
// reference: a copy would hold the same pointers and destroy them a second time.
class Sheet {
public:
    explicit Sheet(const std::string& res) : res_(res) {}
    ~Sheet() {
        for (auto& p : pictures_) cairo_surface_destroy(p.second);
    }

    // The first request for a name loads it and later ones return the same pointer. The caller
    // only borrows the surface and must not destroy it.
    cairo_surface_t* Get(const std::string& name) {
        auto it = pictures_.find(name);
        if (it != pictures_.end()) return it->second;
        cairo_surface_t* s = paint::LoadPng(res_, name);
        pictures_[name] = s;
        return s;
    }
    int Width(const std::string& name) { return cairo_image_surface_get_width(Get(name)); }
    int Height(const std::string& name) { return cairo_image_surface_get_height(Get(name)); }

    void At(cairo_t* cr, const std::string& name, double x, double y) {
        cairo_set_source_surface(cr, Get(name), x, y);
        cairo_paint(cr);
    }
    // Stretches the picture to w by h. The translation comes before the scale so that x and y stay
    // in screen pixels; the other way round they would be multiplied by the factor too.
    void Scaled(cairo_t* cr, const std::string& name, double x, double y, double w, double h) {
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, w / Width(name), h / Height(name));
        cairo_set_source_surface(cr, Get(name), 0, 0);
        // The filter belongs to the current source pattern, so it has to be set after the source
        // is chosen.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    // A sprite centred on its position, as the game draws its balls and markers.
    void Centred(cairo_t* cr, const std::string& name, double cx, double cy) {
        // Both divisions and casts drop fractions, so pictures land on whole pixels and are not
        // blurred: one 33 pixels wide centred on 100 starts at 84.
        At(cr, name, int(cx - Width(name) / 2), int(cy - Height(name) / 2));
    }

private:
    std::string res_;
    std::map<std::string, cairo_surface_t*> pictures_;
};

// Text the way the platform draws it: bold, its top-left at the point, with a thin dark outline.
void HostText(cairo_t* cr, const std::string& text, double x, double y, double size, paint::Rgb color) {
    cairo_save(cr);
    paint::SelectBoldFont(cr, size);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // Cairo places text by its baseline, so the font's ascent is added to turn the given top into
    // one.
    cairo_move_to(cr, x, y + fe.ascent);
    cairo_text_path(cr, text.c_str());
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    // The outline goes first and keeps the path for the fill, which then covers its inner half; of
    // the 2-pixel line about 1 pixel stays visible outside the letters.
    cairo_stroke_preserve(cr);
    paint::SetColor(cr, color);
    cairo_fill(cr);
    cairo_restore(cr);
}

// What varies between field screens; DrawField supplies the rest. popupShrunk is read only when
// popup is not null.
struct FieldScene {
    const char* background;
    std::string clock;
    bool clockRed;
    int score;
    bool x2, x3;
    const char* popup;  // null for none
    bool popupShrunk;
};

// The arc preview for a drag point, as the game solves it: the top of the flight at the aim point.
void ArcPreview(cairo_t* cr, Sheet& sheet, double bx, double by, double dragX, double dragY) {
    // The aim point lies 120 pixels beyond the drag point, on the line from the ball through it.
    // The drag point must differ from the ball, or the length divided by is zero.
    const double dx = dragX - bx, dy = dragY - by, k = 120 / std::sqrt(dx * dx + dy * dy);
    const double ax = dragX + dx * k, ay = dragY + dy * k;
    // Gravity is 1 pixel per step squared, so a rise of h needs a starting speed of sqrt(2h) and
    // takes as many steps as that speed. From (580, 318) with drag (579, 317) the aim is about
    // (494.1, 232.1), the rise 85.9, vy -13.1 and vx -6.55. The aim must be above the ball, or the
    // root is zero or not a number.
    const double vy = -std::sqrt(2 * (by - ay)), vx = (ax - bx) / std::fabs(vy);
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgb(cr, 1, 1, 1);
    int px = int(bx), py = int(by);
    // Only whole steps are drawn, up to the top of the flight. In the example above, the 13th step
    // ends at (494, 232), where the target marker goes.
    for (int t = 1; t <= std::fabs(vy); ++t) {
        const int x = int(bx + vx * t), y = int(by + vy * t + 0.5 * t * t);
        cairo_move_to(cr, px, py);
        cairo_line_to(cr, x, y);
        cairo_stroke(cr);
        px = x;
        py = y;
    }
    sheet.Centred(cr, "target.png", px, py);
}

void DrawField(cairo_t* cr, Sheet& sheet, const FieldScene& scene) {
    sheet.At(cr, scene.background, 0, 0);
    sheet.At(cr, "board.png", kClockPanelX, kPanelY);
    sheet.At(cr, "board.png", kScorePanelX, kPanelY);
    sheet.At(cr, "settings.png", kSettingsX, kSettingsY);
    // Moving left 6 pixels per character keeps the text roughly centred on 568 whatever its
    // length: "90.00" starts at 538 and "100.12" at 532. The score below does the same around 720.
    HostText(cr, scene.clock, 568 - 6 * int(scene.clock.size()), 22, 24,
             scene.clockRed ? paint::Rgb{1, 0, 0} : paint::Rgb{1, 1, 1});
    const std::string score = std::to_string(scene.score);
    HostText(cr, score, 720 - 6 * int(score.size()), 22, 24, paint::Rgb{1, 1, 1});
    if (scene.x2) sheet.At(cr, "X2.png", kX2X, kBadgeY);
    if (scene.x3) sheet.At(cr, "X3.png", kX3X, kBadgeY);
    if (scene.popup) {
        // Compared as a string, because comparing the two char pointers would test addresses and
        // not the text.
        const int y = std::string(scene.popup) == "clean.png" ? kCleanY : kWowY;
        // The shrunk pop-up loses 4 pixels on each side, so its centre stays where the full-size
        // one has it.
        if (scene.popupShrunk)
            sheet.Scaled(cr, scene.popup, kPopupX + 4, y + 4, sheet.Width(scene.popup) - 8, sheet.Height(scene.popup) - 8);
        else
            sheet.At(cr, scene.popup, kPopupX, y);
    }
    // Balls: one dropping through the hoop, one in flight, one rolling on the floor, one against the wall.
    sheet.Centred(cr, "ball.png", 115, 200);
    sheet.Centred(cr, "ball.png", 262, 132);
    sheet.Centred(cr, "ball.png", 330, kFloorY - 16);
    sheet.Centred(cr, "ball.png", 16, 300);
    sheet.Centred(cr, "ballStart.png", 580, 318);
    // Painted after the balls, so that the front of the rim and net covers the one dropping
    // through the hoop.
    sheet.At(cr, "basket.png", kBasketX, kBasketY);
    ArcPreview(cr, sheet, 580, 318, 579, 317);
}

void DrawResults(cairo_t* cr, Sheet& sheet, int score, int best) {
    // The numbers start at an offset from the label picture's width, so they move along when a
    // label is made wider or narrower.
    HostText(cr, std::to_string(score), sheet.Width("score.png") + 228, 222, 32, paint::Rgb{1, 1, 1});
    HostText(cr, std::to_string(best), sheet.Width("HighScore.png") + 120, 276, 32, paint::Rgb{1, 1, 1});
    sheet.At(cr, "timeup.png", kTimeUpX, kTimeUpY);
    sheet.At(cr, "score.png", kScoreLabelX, kScoreLabelY);
    sheet.At(cr, "HighScore.png", kHighLabelX, kHighLabelY);
    sheet.At(cr, "playAgain.png", kPlayAgainX, kPlayAgainY);
}

// Shows four background thumbnails, each with a mark 8 pixels below it. chosen counts from 0, so 2
// ticks background3.png; a value outside 0 to 3 ticks none.
void DrawSettings(cairo_t* cr, Sheet& sheet, int chosen) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    const int boxes[4][2] = {{16, 8}, {408, 8}, {16, 244}, {408, 244}};
    const int marks[4][2] = {{188, 204}, {580, 204}, {248, 440}, {580, 440}};
    for (int i = 0; i < 4; ++i) {
        sheet.Scaled(cr, "background" + std::to_string(i + 1) + ".png", boxes[i][0], boxes[i][1], 376, 188);
    }
    for (int i = 0; i < 4; ++i)
        sheet.At(cr, i == chosen ? "check_mark.png" : "check_unmark.png", marks[i][0], marks[i][1]);
    sheet.At(cr, "back.png", kBackX, kBackY);
}

// Returns the surface and hands its context back through cr. The caller owns both and passes them
// to Finish.
cairo_surface_t* NewScreen(cairo_t** cr) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kScreenW, kScreenH);
    *cr = cairo_create(s);
    cairo_set_source_rgb(*cr, 0, 0, 0);
    cairo_paint(*cr);
    return s;
}

// Ends the context before saving and frees the surface last, so neither may be used after this
// call.
void Finish(cairo_surface_t* s, cairo_t* cr, const std::string& out, const std::string& name) {
    cairo_destroy(cr);
    paint::SavePng(s, out, name);
    cairo_surface_destroy(s);
}

// The hoop of every background, four times enlarged, with a ball in it.
void HoopCloseUps(Sheet& sheet, const std::string& out) {
    const int cropX = 0, cropY = 90, cropW = 170, cropH = 150, zoom = 3;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cropW * zoom * 2, cropH * zoom * 2);
    cairo_t* cr = cairo_create(s);
    for (int i = 0; i < 4; ++i) {
        // Each hoop is first composed at the game's own size and then enlarged, so that the
        // close-up shows the pixels the game would show.
        cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kScreenW, kScreenH);
        cairo_t* sc = cairo_create(screen);
        sheet.At(sc, "background" + std::to_string(i + 1) + ".png", 0, 0);
        // The ball sits 6 pixels lower in each tile, at 196, 202, 208 and 214, which shows it at
        // four depths in the net.
        sheet.Centred(sc, "ball.png", 115, 196 + 6 * i);
        sheet.At(sc, "basket.png", kBasketX, kBasketY);
        cairo_destroy(sc);
        cairo_save(cr);
        // Tiles fill a two by two grid of 510 by 450 pixels each; i = 3 lands at (510, 450).
        cairo_translate(cr, (i % 2) * cropW * zoom, (i / 2) * cropH * zoom);
        cairo_scale(cr, zoom, zoom);
        cairo_set_source_surface(cr, screen, -cropX, -cropY);
        // Nearest-neighbour keeps the enlarged pixels as sharp squares instead of smoothing over
        // the details to be checked.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_rectangle(cr, 0, 0, cropW, cropH);
        cairo_fill(cr);
        // The physics' hoop in thin cyan: the board outline, the rim point and the floor line.
        cairo_translate(cr, -cropX, -cropY);
        // Line widths are scaled as well, so 0.3 comes out as 0.9 pixels on the sheet.
        cairo_set_line_width(cr, 0.3);
        cairo_set_source_rgba(cr, 0, 1, 1, 0.9);
        cairo_move_to(cr, kBoardTopBackX, kBoardTopBackY);
        cairo_line_to(cr, kBoardTopFrontX, kBoardTopFrontY);
        cairo_line_to(cr, kBoardBottomFrontX, kBoardBottomFrontY);
        cairo_line_to(cr, kBoardBottomBackX, kBoardBottomBackY);
        cairo_close_path(cr);
        cairo_stroke(cr);
        cairo_arc(cr, kRimFrontX, kRimY, 1, 0, 2 * kPi);
        cairo_stroke(cr);
        cairo_restore(cr);
        cairo_surface_destroy(screen);
    }
    Finish(s, cr, out, "hoops-3x.png");
}

// Every picture once, on a checkerboard that shows its transparent parts.
void PictureSheet(Sheet& sheet, const std::string& out) {
    const char* names[] = {"ball.png", "ballStart.png", "target.png", "basket.png", "board.png", "settings.png",
                           "X2.png", "X3.png", "check_mark.png", "check_unmark.png", "back.png", "wow.png",
                           "yehaa.png", "clean.png", "score.png", "HighScore.png", "playAgain.png", "timeup.png"};
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 900, 520);
    cairo_t* cr = cairo_create(s);
    for (int y = 0; y < 520; y += 10)
        for (int x = 0; x < 900; x += 10) {
            // Neighbouring squares differ by 10 in x or y, which flips the parity and so the grey:
            // (0, 0) is light, (10, 0) dark.
            const double v = ((x + y) / 10) % 2 ? 0.55 : 0.75;
            cairo_set_source_rgb(cr, v, v, v);
            cairo_rectangle(cr, x, y, 10, 10);
            cairo_fill(cr);
        }
    double x = 10, y = 10, rowH = 0;
    for (const char* name : names) {
        const int w = sheet.Width(name), h = sheet.Height(name);
        // Starts a new row when a picture would cross the 10-pixel right margin: at x = 700, one
        // 200 wide ends at 900 and wraps. The next row begins below the tallest picture of this
        // one. The height is fixed at 520, so a longer list may need a taller sheet.
        if (x + w > 890) {
            x = 10;
            y += rowH + 14;
            rowH = 0;
        }
        sheet.At(cr, name, x, y);
        x += w + 14;
        rowH = std::max<double>(rowH, h);
    }
    Finish(s, cr, out, "pictures.png");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s RES_DIR OUT_DIR\n", argv[0]);
        return 2;
    }
    const std::string res = argv[1], out = argv[2];
    paint::MakeDirs(out);
    Sheet sheet(res);

    const FieldScene scenes[4] = {
        {"background1.png", "90.00", false, 0, false, false, "wow.png", false},
        {"background2.png", "05.43", true, 1250, true, true, "yehaa.png", false},
        {"background3.png", "100.12", false, 12450, true, false, "clean.png", false},
        {"background4.png", "45.27", false, 875, true, false, "wow.png", true},
    };
    for (int i = 0; i < 4; ++i) {
        cairo_t* cr;
        cairo_surface_t* s = NewScreen(&cr);
        DrawField(cr, sheet, scenes[i]);
        Finish(s, cr, out, "field" + std::to_string(i + 1) + ".png");
    }
    for (int i = 0; i < 4; ++i) {
        cairo_t* cr;
        cairo_surface_t* s = NewScreen(&cr);
        // Works on a copy, keeping the scene's background, score and badges while the clock is run
        // out and the pop-up removed, as the pop-up is not part of the results view.
        FieldScene calm = scenes[i];
        calm.clock = "0.00";
        calm.clockRed = true;
        calm.popup = nullptr;
        DrawField(cr, sheet, calm);
        // The last screen gets six-digit numbers to show how long results fit beside the labels.
        DrawResults(cr, sheet, i == 3 ? 123450 : 1250, i == 3 ? 999975 : 8750);
        Finish(s, cr, out, "results" + std::to_string(i + 1) + ".png");
    }
    {
        cairo_t* cr;
        cairo_surface_t* s = NewScreen(&cr);
        DrawSettings(cr, sheet, 2);
        Finish(s, cr, out, "settings.png");
    }
    HoopCloseUps(sheet, out);
    PictureSheet(sheet, out);
    std::printf("contact sheet written to %s\n", out.c_str());
    return 0;
}
