// Host::Graphics::Font: a style and a pixel size. The face itself (a bold or plain sans through
// fontconfig) is made by the canvas that draws with it.

#include "Host/Graphics.h"

namespace Host {
namespace Graphics {

namespace {
constexpr int kKnownStyleBits = FONT_STYLE_PLAIN | FONT_STYLE_BOLD | FONT_STYLE_ITALIC;
constexpr int kMinSize = 1;
constexpr int kMaxSize = 512;
}  // namespace

Font::Font() = default;
Font::~Font() = default;

result Font::Construct(int style, int size) {
    if (style == 0 || (style & ~kKnownStyleBits) != 0) return E_INVALID_ARG;
    if (size < kMinSize || size > kMaxSize) return E_INVALID_ARG;
    style_ = style;
    size_ = size;
    return E_SUCCESS;
}

}  // namespace Graphics
}  // namespace Host
