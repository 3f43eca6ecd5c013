# The swishmo-server package beside the game's, from the same build: the server in bin/, its systemd
# unit, its manual page, the operator's guide and the copyright file. Included by
# packaging/CMakeLists.txt before CPack; the game's package (every install rule without a component)
# stays as it is.
if(NOT TARGET swishmo-server)
  return()
endif()

set(server_out ${CMAKE_CURRENT_BINARY_DIR}/server)
set(SWISHMO_SERVER_BIN ${CMAKE_INSTALL_FULL_BINDIR}/swishmo-server)
set(SWISHMO_LAUNCHER_BIN ${CMAKE_INSTALL_PREFIX}/${SWISHMO_INSTALL_BINDIR}/swishmo)
set(SWISHMO_RES_DIR ${SWISHMO_INSTALL_FULL_DATADIR}/swishmo/Res)
set(SWISHMO_SERVER_DOC ${CMAKE_INSTALL_FULL_DATADIR}/doc/swishmo-server/server.md)
configure_file(server/swishmo-server.service.in ${server_out}/swishmo-server.service @ONLY)
configure_file(server/swishmo-server.1.in ${server_out}/swishmo-server.1 @ONLY)
add_custom_command(
  OUTPUT ${server_out}/swishmo-server.1.gz
  COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${server_out}/swishmo-server.1 > ${server_out}/swishmo-server.1.gz
  DEPENDS ${server_out}/swishmo-server.1
  COMMENT "Compressing swishmo-server.1")
add_custom_target(server-manpage ALL DEPENDS ${server_out}/swishmo-server.1.gz)

# Debian keeps units in /lib/systemd/system; any other prefix gets them under its own lib/.
if(SWISHMO_DEBIAN_LAYOUT)
  set(unit_dir /lib/systemd/system)
else()
  set(unit_dir ${CMAKE_INSTALL_LIBDIR}/systemd/system)
endif()
install(FILES ${server_out}/swishmo-server.service DESTINATION ${unit_dir} COMPONENT server)
install(FILES ${server_out}/swishmo-server.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/docs/server.md copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/swishmo-server COMPONENT server)

# Two packages, one per component: "Unspecified" is every install rule without a component (the game).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified server)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME swishmo)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME swishmo-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
# It plays rounds back with the launcher of the same build, under bubblewrap.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "swishmo (= ${PROJECT_VERSION}), bubblewrap")
# Each package's description whole, synopsis first: CPackDeb would put the one project-wide summary
# before both, so it is moved into the game's own description and left unset.
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
string(CONCAT CPACK_DEBIAN_SERVER_DESCRIPTION
    "score server for Swishmo that believes only what it plays back\n"
    "swishmo-server keeps the daily score tables of Swishmo. It hands out signed\n"
    "tickets that fix a round's seed, and files a round only after playing its\n"
    "recording back itself, in a bubblewrap sandbox, and reading the score there.\n"
    "\n"
    "It serves a JSON API over HTTP, on SQLite for one machine or on PostgreSQL\n"
    "for several instances behind a proxy. The systemd unit is installed but\n"
    "neither enabled nor started.")
set(server_src ${CMAKE_CURRENT_SOURCE_DIR}/server)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${server_src}/postinst ${server_src}/prerm ${server_src}/postrm)
