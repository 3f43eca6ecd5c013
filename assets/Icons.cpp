// The icon theme tree: the one vector drawing of the icon rendered at each PNG size and written
// through cairo's SVG surface as the scalable icon; and the web page's home-screen icons.
#include "Icons.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>

#include "Layout.h"
#include "Paint.h"
#include "Pictures.h"

namespace icons {
namespace {

const char* const kName = "swishmo";

void Fail(const std::string& path, cairo_status_t status) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
    std::exit(1);
}

void WritePng(const std::string& dir, int size) {
    const std::string folder = dir + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    paint::MakeDirs(folder);
    cairo_surface_t* s = paint::NewSurface(size, size);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, double(size) / layout::kIconSize, double(size) / layout::kIconSize);
    pictures::DrawIcon(cr);
    cairo_destroy(cr);
    paint::SavePng(s, folder, std::string(kName) + ".png");
    cairo_surface_destroy(s);
}

// A full-bleed icon of size pixels at dir/web/name.
void WriteWebPng(const std::string& dir, const char* name, int size, double hoopScale) {
    const std::string folder = dir + "/web";
    paint::MakeDirs(folder);
    cairo_surface_t* s = paint::NewSurface(size, size);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, double(size) / layout::kIconSize, double(size) / layout::kIconSize);
    pictures::DrawFullBleedIcon(cr, hoopScale);
    cairo_destroy(cr);
    paint::SavePng(s, folder, name);
    cairo_surface_destroy(s);
}

void WriteSvg(const std::string& dir) {
    const std::string folder = dir + "/hicolor/scalable/apps";
    paint::MakeDirs(folder);
    const std::string path = folder + "/" + kName + ".svg";
    cairo_surface_t* s = cairo_svg_surface_create(path.c_str(), layout::kIconSize, layout::kIconSize);
    // Plain pixel units: the icon's size is its viewBox, and every renderer scales it the same way.
    cairo_svg_surface_set_document_unit(s, CAIRO_SVG_UNIT_PX);
    cairo_t* cr = cairo_create(s);
    pictures::DrawIcon(cr);
    cairo_destroy(cr);
    cairo_surface_finish(s);
    cairo_status_t status = cairo_surface_status(s);
    cairo_surface_destroy(s);
    if (status != CAIRO_STATUS_SUCCESS) Fail(path, status);
}

}  // namespace

void WriteAll(const std::string& dir) {
    for (int size : kPngSizes) WritePng(dir, size);
    WriteSvg(dir);
    // iOS rounds the corners of its home-screen icon itself and fills transparency with black.
    WriteWebPng(dir, "apple-touch-icon.png", kAppleTouchIconSize, 1.75);
    // A maskable icon may be cut to a circle of 80% of its width: the hoop stays inside it.
    WriteWebPng(dir, "icon-maskable-512.png", 512, 1.15);
}

}  // namespace icons
