// The application's virtual paths: "/Res/..." is the resource folder and "/Home/..." the data folder.
// Every other path, and any path with a ".." part, is refused: nothing outside the two folders opens.
#pragma once

#include <string>

#include "Host/Base.h"

namespace Host {
namespace Io {
namespace detail {

/// The real resource folder: $SWISHMO_RES_DIR, else Res/ beside the running executable, else the
/// installed share/swishmo/Res.
std::string ResourceFolder();

/// The real data folder: $SWISHMO_HOME_DIR, else $XDG_DATA_HOME/swishmo, else ~/.local/share/swishmo.
std::string HomeFolder();

/// Maps a virtual path onto a real one. E_ILLEGAL_ACCESS for a path outside "/Res/" and "/Home/",
/// one with a ".." part, an empty name or a NUL character. Mapping a "/Home/" path creates the data
/// folder (mode 0700) when it is missing; E_IO when that fails.
result MapVirtualPath(const String& virtualPath, std::string& realPath);

}  // namespace detail
}  // namespace Io
}  // namespace Host
