// Output that nobody sees or hears, for checking a recording: surfaces that keep their logical size
// and format and draw nothing, pictures read only as far as their size, clips that open and sound for
// no time. The program plays exactly as it does with pixels and sound (it reads neither back), at a
// fraction of the cost. Switched on for the whole process before the program starts.
// Depends on graphics/RasterBackend.h, media/ClipBackend.h.
#pragma once

#include <memory>
#include <string>

#include "graphics/RasterBackend.h"
#include "media/ClipBackend.h"

namespace Host {
namespace Graphics {
namespace detail {

/// From now on every new surface, decoded picture and clip is one that outputs nothing. Set it before
/// any surface is made: surfaces of both kinds never meet.
void SetNullOutput(bool on);
bool IsNullOutput();

/// A surface of width x height (logical, one device pixel each) that draws nothing; its pixels read 0.
std::unique_ptr<RasterSurface> NewNullSurface(int width, int height, BitmapPixelFormat format);

/// The size of the PNG image in the file at realPath, from its header; false when the file does not
/// start as a PNG image does or its size is out of range.
bool ReadPngSize(const std::string& realPath, int& width, int& height);

}  // namespace detail
}  // namespace Graphics

namespace Media {
namespace detail {

/// A bitmap of the picture at virtualPath (its density-1 file) with its size and nothing drawn, owned by
/// the caller; null with the reason in why, as decoding says for a missing or unreadable file.
Graphics::Bitmap* DecodePictureSize(const std::string& virtualPath, Graphics::BitmapPixelFormat format, result& why);

/// A clip that opens what the desktop mixer opens (a WAV file with samples, an MP3 file, judged by
/// their first bytes) and has ended as soon as it starts.
std::unique_ptr<ClipBackend> NewSilentClip();

}  // namespace detail
}  // namespace Media
}  // namespace Host
