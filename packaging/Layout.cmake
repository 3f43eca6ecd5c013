# Where `cmake --install` puts what a player runs, as paths relative to the prefix:
#   default:                    bin/swishmo, lib/lib{host,Swishmo}.so, share/swishmo/Res
#   SWISHMO_DEBIAN_LAYOUT=ON:   games/swishmo, lib/<multiarch>/swishmo/lib{host,Swishmo}.so,
#                               share/games/swishmo/Res (Debian's place for a game's files)
# The desktop entry, icons, metainfo and manual page go to the usual share/ folders in both.
# Included by the top-level CMakeLists.txt right after GNUInstallDirs, before any target exists.
option(SWISHMO_DEBIAN_LAYOUT "Install the way a Debian package lays out a game (configure with -DCMAKE_INSTALL_PREFIX=/usr)" OFF)

if(SWISHMO_DEBIAN_LAYOUT)
  set(SWISHMO_INSTALL_BINDIR games)
  set(SWISHMO_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/swishmo)
  set(SWISHMO_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/games)
  # Installed binaries are stripped as Debian strips them (CPack strips with CMAKE_STRIP).
  set(CMAKE_STRIP ${CMAKE_CURRENT_LIST_DIR}/strip-like-debian CACHE FILEPATH "strip for the Debian layout" FORCE)
else()
  set(SWISHMO_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(SWISHMO_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
  set(SWISHMO_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR})
endif()
set(SWISHMO_INSTALL_FULL_DATADIR ${CMAKE_INSTALL_PREFIX}/${SWISHMO_INSTALL_DATADIR})
# Installed folders are rwxr-xr-x whatever the umask of the one who builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
