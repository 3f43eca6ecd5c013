# Install rules of the launcher, both libraries and the desktop entry, under the prefix with
# GNUInstallDirs' relative folders, so `cmake --install --prefix DIR` works. The resources
# (share/swishmo/Res) and the 256x256 icon are installed by assets/, which generates them.
install(TARGETS swishmo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS host Swishmo LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/io.github.swishmo.Swishmo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
