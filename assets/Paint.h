// Drawing helpers shared by the picture generators and the contact sheet: colours, shapes,
// outlined bold text, a seeded random source and PNG output. Depends on cairo.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

#include "Random.h"

namespace paint {

struct Rgb {
    double r, g, b;
};

/// 0xRRGGBB as a colour.
Rgb Hex(uint32_t rgb);
Rgb Mix(Rgb a, Rgb b, double t);
void SetColor(cairo_t* cr, Rgb c, double alpha = 1.0);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);
/// A vertical two-colour gradient from y0 to y1, set as the source.
void SetVerticalGradient(cairo_t* cr, double y0, Rgb top, double y1, Rgb bottom, double alpha = 1.0);

/// Bold text filled with a top-to-bottom gradient over a round-joined outline and a soft shadow.
struct TextStyle {
    double size = 24;
    Rgb top{1, 1, 1};
    Rgb bottom{1, 1, 1};
    Rgb outline{0, 0, 0};
    double outlineWidth = 3;
    double shadowDx = 2, shadowDy = 2;
    double shadowAlpha = 0.45;
};

void SelectBoldFont(cairo_t* cr, double size);
/// The width of the text's ink in the bold font at this size.
double InkWidth(cairo_t* cr, const char* text, double size);
/// The largest size up to maxSize at which the text's ink fits in maxWidth.
double FitSize(cairo_t* cr, const char* text, double maxWidth, double maxSize);
/// Draws the text with its ink centred on cx and its baseline at baseline.
void OutlinedText(cairo_t* cr, const char* text, double cx, double baseline, const TextStyle& style);
/// Draws the text with its ink ending at right and its baseline at baseline.
void OutlinedTextRight(cairo_t* cr, const char* text, double right, double baseline, const TextStyle& style);

/// The density the next NewSurface calls draw at (device pixels per picture pixel); 1 until set.
void SetDensity(int density);
int GetDensity();
/// A new transparent ARGB32 surface of width x height picture pixels: width x height times the
/// density in device pixels, with cairo's device scale set so that drawing on it uses picture pixels.
cairo_surface_t* NewSurface(int width, int height);
/// Writes the surface as dir/name; exits the program with a message when that fails.
void SavePng(cairo_surface_t* surface, const std::string& dir, const std::string& name);
/// Reads dir/name; exits the program with a message when that fails.
cairo_surface_t* LoadPng(const std::string& dir, const std::string& name);
/// Creates the folder and its parents when missing.
void MakeDirs(const std::string& dir);


}  // namespace paint
