# Install rules of the launcher, both libraries and the desktop entry, under the prefix with the
# relative folders of packaging/Layout.cmake, so `cmake --install --prefix DIR` works. The resources
# (share/swishmo/Res) and the icons are installed by assets/, which generates them.
install(TARGETS swishmo RUNTIME DESTINATION ${SWISHMO_INSTALL_BINDIR})
install(TARGETS host Swishmo LIBRARY DESTINATION ${SWISHMO_INSTALL_LIBDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/io.github.swishmo.Swishmo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
