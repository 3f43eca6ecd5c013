# The browser build (emscripten): the program, the platform core and the web backend linked into one
# module, with SQLite compiled in from its amalgamation and the generated Res/ folder preloaded.
# Configured by `make web` (scripts/build-web) with SWISHMO_SQLITE_DIR and SWISHMO_NATIVE_BUILD set.

set(SWISHMO_SQLITE_DIR "" CACHE PATH "Folder holding the checked sqlite3.c and sqlite3.h")
set(SWISHMO_NATIVE_BUILD "" CACHE PATH "Native build folder whose Res/ and icons/ the site takes")
set(SWISHMO_FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" CACHE FILEPATH "Text face")
set(SWISHMO_WEB_DENSITIES "2x" CACHE STRING "Density folders of Res/ to preload when present (2x;3x)")
if(NOT EXISTS ${SWISHMO_SQLITE_DIR}/sqlite3.c)
  message(FATAL_ERROR "SWISHMO_SQLITE_DIR must name the folder of the checked SQLite amalgamation")
endif()
if(NOT EXISTS ${SWISHMO_NATIVE_BUILD}/Res)
  message(FATAL_ERROR "SWISHMO_NATIVE_BUILD must name a native build folder with generated Res/")
endif()

set(SITE_DIR ${CMAKE_BINARY_DIR}/site)

add_library(sqlite3_amalgamation STATIC ${SWISHMO_SQLITE_DIR}/sqlite3.c)
target_include_directories(sqlite3_amalgamation PUBLIC ${SWISHMO_SQLITE_DIR})
# One thread, no loadable extensions; the rest is SQLite's default behaviour, as on the desktop.
target_compile_definitions(sqlite3_amalgamation PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION
                           SQLITE_DEFAULT_MEMSTATUS=0)
target_compile_options(sqlite3_amalgamation PRIVATE -w)

file(GLOB_RECURSE WEB_HOST_SOURCES CONFIGURE_DEPENDS platform/src/core/*.cpp platform/src/web/*.cpp)
add_library(host_web STATIC ${WEB_HOST_SOURCES})
target_include_directories(host_web PUBLIC ${CMAKE_SOURCE_DIR}/platform/include
                           PRIVATE ${CMAKE_SOURCE_DIR}/platform/src/core ${CMAKE_SOURCE_DIR}/platform/src/web)
target_compile_options(host_web PRIVATE -Wall -Wextra)
target_link_libraries(host_web PRIVATE sqlite3_amalgamation)

file(GLOB SWISHMO_SOURCES CONFIGURE_DEPENDS app/*.cpp game/*.cpp sound/*.cpp store/*.cpp lib/*.cpp)
add_executable(swishmo ${SWISHMO_SOURCES})
target_include_directories(swishmo PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/lib)
# The same float results as the desktop build: no fused multiply-adds.
target_compile_options(swishmo PRIVATE -ffp-contract=off -Wall -Wextra)
target_link_libraries(swishmo PRIVATE -Wl,--whole-archive host_web -Wl,--no-whole-archive sqlite3_amalgamation)

# Density folders other than the chosen ones stay out of the download.
set(preload)
foreach(density 2x 3x)
  if(NOT density IN_LIST SWISHMO_WEB_DENSITIES)
    list(APPEND preload "SHELL:--exclude-file */Res/${density}" "SHELL:--exclude-file */Res/${density}/*")
  endif()
endforeach()
set(WEB_JS_PARTS app/ModulePrelude.js io/HomeStore.js graphics/Surfaces.js media/WebAudio.js app/BrowserLoop.js)
set(pre_js)
set(pre_js_files)
foreach(part ${WEB_JS_PARTS})
  list(APPEND pre_js "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/platform/src/web/${part}")
  list(APPEND pre_js_files ${CMAKE_SOURCE_DIR}/platform/src/web/${part})
endforeach()
# Repeated options are written as SHELL: groups, which CMake does not fold together.
# The text face cut down to Latin-1 (a tenth of the file); other characters fall back to the
# browser's own sans.
set(WEB_FONT ${CMAKE_BINARY_DIR}/HostSans.ttf)
add_custom_command(OUTPUT ${WEB_FONT}
  COMMAND pyftsubset ${SWISHMO_FONT_FILE} --unicodes=U+0020-007E,U+00A0-00FF --layout-features=kern
          --output-file=${WEB_FONT}
  DEPENDS ${SWISHMO_FONT_FILE}
  VERBATIM)
add_custom_target(web_font DEPENDS ${WEB_FONT})
list(APPEND preload "SHELL:--preload-file ${SWISHMO_NATIVE_BUILD}/Res@/Res"
     "SHELL:--preload-file ${WEB_FONT}@/Fonts/HostSans.ttf")
set(WEB_LINK_FLAGS
  -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -sEXIT_RUNTIME=0 -sINITIAL_MEMORY=33554432
  -sEXPORTED_FUNCTIONS=_main
  -sEXPORTED_RUNTIME_METHODS=FS,ENV,ccall -lidbfs.js --use-preload-plugins
  ${pre_js} ${preload})
target_link_options(swishmo PRIVATE ${WEB_LINK_FLAGS})
add_dependencies(swishmo web_font)
# The preloaded files are packed at link time: a changed or added picture or clip relinks.
file(GLOB_RECURSE WEB_RES_FILES CONFIGURE_DEPENDS ${SWISHMO_NATIVE_BUILD}/Res/*)
set_target_properties(swishmo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SITE_DIR} SUFFIX ".js"
                      LINK_DEPENDS "${pre_js_files};${WEB_RES_FILES};${WEB_FONT}")

# The page around the module: copied as they are, with the generated icon at the manifest's sizes and the home-screen icons.
file(GLOB WEB_PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
add_custom_target(site ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SITE_DIR}/icons
  COMMAND ${CMAKE_COMMAND} -E copy ${WEB_PAGE_FILES} ${SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${SWISHMO_NATIVE_BUILD}/icons/hicolor/192x192/apps/swishmo.png ${SITE_DIR}/icons/icon-192.png
  COMMAND ${CMAKE_COMMAND} -E copy ${SWISHMO_NATIVE_BUILD}/icons/hicolor/512x512/apps/swishmo.png ${SITE_DIR}/icons/icon-512.png
  COMMAND ${CMAKE_COMMAND} -E copy ${SWISHMO_NATIVE_BUILD}/icons/web/apple-touch-icon.png
          ${SWISHMO_NATIVE_BUILD}/icons/web/icon-maskable-512.png ${SITE_DIR}/icons
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/stamp-web-site ${SITE_DIR}
  DEPENDS swishmo ${WEB_PAGE_FILES}
  VERBATIM)
