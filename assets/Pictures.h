// The painters of the game's pictures: each returns a new cairo surface of the picture's exact size
// (the caller writes and destroys it). Depends on cairo, Paint.h and Layout.h.
#pragma once

#include <cairo.h>

namespace pictures {

constexpr int kBackgroundCount = 4;

/// Background 0..3: indoor gym, street court, beach at sunset, night court; each with the back of
/// the hoop (bracket, backboard, back of the rim and net) where the physics has it.
cairo_surface_t* Background(int theme);
/// The front half of the rim and the front of the net, drawn over the balls.
cairo_surface_t* Basket();

cairo_surface_t* Ball();
cairo_surface_t* BallStart();
cairo_surface_t* Target();
cairo_surface_t* Board();
cairo_surface_t* SettingsGear();
cairo_surface_t* CheckMark(bool marked);
/// The application icon in a kIconSize square from (0, 0): scale the context first for other sizes.
void DrawIcon(cairo_t* cr);
/// The icon for a home screen that cuts its own shape: the tile's gradient over the whole square (no
/// transparent corners) and the hoop at hoopScale (1.75 as on the tile; smaller to keep it inside a
/// mask's safe zone).
void DrawFullBleedIcon(cairo_t* cr, double hoopScale);

cairo_surface_t* Badge(const char* text, unsigned topRgb, unsigned bottomRgb);
cairo_surface_t* Popup(const char* text, unsigned topRgb, unsigned bottomRgb, unsigned glowRgb);
cairo_surface_t* TimeUp();
cairo_surface_t* ResultLabel(const char* text, int width);
cairo_surface_t* Button(const char* text, int width, int height, int topMargin, unsigned topRgb, unsigned bottomRgb);

}  // namespace pictures
