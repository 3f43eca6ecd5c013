// What every graphics backend gives the portable core: a canvas that draws into a bitmap (the form's
// back buffer). The core's controls use it without knowing what draws. Depends on Host/Graphics.h.
#pragma once

#include "Host/Graphics.h"

namespace Host {
namespace Graphics {
namespace detail {

/// The longest side, in pixels, of a bitmap, canvas or decoded picture any backend makes.
constexpr int kMaxSide = 16384;

/// A new canvas that draws straight into target's pixels (the form's back buffer), owned by the caller,
/// with a fresh context: default font, white foreground, line width 1; the pixels are left as they are
/// (call Clear() for a black frame). Null with E_INVALID_ARG when target is empty. The canvas holds its
/// own reference to the target's pixels, so it stays safe to use (drawing into nothing visible) if
/// target goes first.
Canvas* NewCanvasOnBitmap(Bitmap& target);

}  // namespace detail
}  // namespace Graphics
}  // namespace Host
