# The browser build (emscripten): the program, the platform core and the web backend linked into one
# module built for size, with SQLite compiled in from its amalgamation cut to what the store uses. The
# pictures (lossless WebP) and clips (MP3) are encoded from the native build's Res/ and fetched by the
# page itself (app/ModulePrelude.js), the first frame's first; scripts/stamp-web-site gives every file
# a name carrying its content's hash and precompresses it. Configured by `make web`
# (scripts/build-web) with SWISHMO_SQLITE_DIR and SWISHMO_NATIVE_BUILD set.

set(SWISHMO_SQLITE_DIR "" CACHE PATH "Folder holding the checked sqlite3.c and sqlite3.h")
set(SWISHMO_NATIVE_BUILD "" CACHE PATH "Native build folder whose Res/ and icons/ the site takes")
set(SWISHMO_FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" CACHE FILEPATH "Text face")
if(NOT EXISTS ${SWISHMO_SQLITE_DIR}/sqlite3.c)
  message(FATAL_ERROR "SWISHMO_SQLITE_DIR must name the folder of the checked SQLite amalgamation")
endif()
if(NOT EXISTS ${SWISHMO_NATIVE_BUILD}/Res)
  message(FATAL_ERROR "SWISHMO_NATIVE_BUILD must name a native build folder with generated Res/")
endif()

set(SITE_DIR ${CMAKE_BINARY_DIR}/site)
set(MODULE_DIR ${CMAKE_BINARY_DIR}/module)
set(WEB_RES_DIR ${CMAKE_BINARY_DIR}/web-res)
set(WEB_PICTURE_STAMPS ${CMAKE_BINARY_DIR}/web-res-stamps)
find_program(CWEBP_EXECUTABLE cwebp)
find_program(DWEBP_EXECUTABLE dwebp)
find_program(ZOPFLIPNG_EXECUTABLE zopflipng)
find_program(LAME_EXECUTABLE lame)
find_program(BROTLI_EXECUTABLE brotli)
foreach(tool CWEBP DWEBP ZOPFLIPNG LAME BROTLI)
  if(NOT ${tool}_EXECUTABLE)
    message(FATAL_ERROR "the web build needs ${tool} (the webp, zopfli, lame and brotli packages: scripts/install-deps)")
  endif()
endforeach()

# Built for size: the module is what a phone waits for. No fast-math anywhere, so the program's float
# results stay those of the desktop build.
set(CMAKE_C_FLAGS_RELEASE "-Oz -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -DNDEBUG")

add_library(sqlite3_amalgamation STATIC ${SWISHMO_SQLITE_DIR}/sqlite3.c)
target_include_directories(sqlite3_amalgamation PUBLIC ${SWISHMO_SQLITE_DIR})
# One thread, no loadable extensions, and out what the store never calls (UTF-16, JSON, date and time
# functions, shared cache, WAL, incremental blobs, auto-vacuum, progress and authorizer callbacks,
# deprecated and introspection calls) and some query-planner shortcuts for large tables; the SQL it
# runs gives what it gives on the desktop. (The options that change SQLite's grammar cannot be used
# with the amalgamation's generated parser.)
target_compile_definitions(sqlite3_amalgamation PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION
                           SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_OMIT_UTF16 SQLITE_OMIT_JSON SQLITE_OMIT_SHARED_CACHE
                           SQLITE_OMIT_PROGRESS_CALLBACK SQLITE_OMIT_AUTHORIZATION SQLITE_OMIT_DEPRECATED
                           SQLITE_OMIT_DECLTYPE SQLITE_OMIT_COMPLETE SQLITE_OMIT_GET_TABLE SQLITE_OMIT_TRACE
                           SQLITE_OMIT_INTROSPECTION_PRAGMAS SQLITE_OMIT_DESERIALIZE SQLITE_UNTESTABLE
                           SQLITE_OMIT_DATETIME_FUNCS SQLITE_OMIT_LOCALTIME SQLITE_OMIT_WAL SQLITE_OMIT_INCRBLOB
                           SQLITE_OMIT_AUTOVACUUM SQLITE_OMIT_CASE_SENSITIVE_LIKE_PRAGMA
                           SQLITE_OMIT_SCHEMA_VERSION_PRAGMAS SQLITE_OMIT_BETWEEN_OPTIMIZATION
                           SQLITE_OMIT_LIKE_OPTIMIZATION SQLITE_OMIT_OR_OPTIMIZATION SQLITE_OMIT_XFER_OPT
                           SQLITE_OMIT_AUTOMATIC_INDEX SQLITE_OMIT_QUICKBALANCE)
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

# Repeated options are written as SHELL: groups, which CMake does not fold together.
set(WEB_JS_PARTS app/ModulePrelude.js io/HomeStore.js graphics/Surfaces.js media/WebAudio.js app/BrowserLoop.js)
set(pre_js)
set(pre_js_files)
foreach(part ${WEB_JS_PARTS})
  list(APPEND pre_js "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/platform/src/web/${part}")
  list(APPEND pre_js_files ${CMAKE_SOURCE_DIR}/platform/src/web/${part})
endforeach()
# The text face cut down to Latin-1 (a tenth of the file); other characters fall back to the
# browser's own sans.
set(WEB_FONT ${CMAKE_BINARY_DIR}/HostSans.ttf)
add_custom_command(OUTPUT ${WEB_FONT}
  COMMAND pyftsubset ${SWISHMO_FONT_FILE} --unicodes=U+0020-007E,U+00A0-00FF --layout-features=kern
          --output-file=${WEB_FONT}
  DEPENDS ${SWISHMO_FONT_FILE}
  VERBATIM)
add_custom_target(web_font DEPENDS ${WEB_FONT})
set(WEB_LINK_FLAGS
  -Oz -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -sEXIT_RUNTIME=0 -sINITIAL_MEMORY=33554432
  -sEXPORTED_FUNCTIONS=_main -sFORCE_FILESYSTEM=1 -sMALLOC=emmalloc
  -sEXPORTED_RUNTIME_METHODS=FS,ENV,ccall,addRunDependency,removeRunDependency -lidbfs.js
  ${pre_js})
target_link_options(swishmo PRIVATE ${WEB_LINK_FLAGS})
set_target_properties(swishmo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MODULE_DIR} SUFFIX ".js"
                      LINK_DEPENDS "${pre_js_files}")

# The pictures at each density as lossless WebP where no pixel is partly transparent, else as the PNG
# recompressed (scripts/stamp-web-site --encode-picture says why); the WAV clips as MP3 like the two
# the game ships as MP3 already (which are taken as they are).
file(GLOB WEB_PICTURES RELATIVE ${SWISHMO_NATIVE_BUILD}/Res CONFIGURE_DEPENDS
     ${SWISHMO_NATIVE_BUILD}/Res/*.png ${SWISHMO_NATIVE_BUILD}/Res/2x/*.png ${SWISHMO_NATIVE_BUILD}/Res/3x/*.png)
file(GLOB WEB_CLIPS RELATIVE ${SWISHMO_NATIVE_BUILD}/Res CONFIGURE_DEPENDS
     ${SWISHMO_NATIVE_BUILD}/Res/*.wav ${SWISHMO_NATIVE_BUILD}/Res/*.mp3 ${SWISHMO_NATIVE_BUILD}/Res/*.MP3)
set(web_res_outputs)
foreach(name ${WEB_PICTURES})
  string(REGEX REPLACE "\\.png$" "" stem ${name})
  add_custom_command(OUTPUT ${WEB_PICTURE_STAMPS}/${stem}.done
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_RES_DIR}/2x ${WEB_RES_DIR}/3x ${WEB_PICTURE_STAMPS}/2x
            ${WEB_PICTURE_STAMPS}/3x
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/stamp-web-site --encode-picture ${SWISHMO_NATIVE_BUILD}/Res/${name}
            ${WEB_RES_DIR}/${stem}
    COMMAND ${CMAKE_COMMAND} -E touch ${WEB_PICTURE_STAMPS}/${stem}.done
    DEPENDS ${SWISHMO_NATIVE_BUILD}/Res/${name} ${CMAKE_SOURCE_DIR}/scripts/stamp-web-site
    VERBATIM)
  list(APPEND web_res_outputs ${WEB_PICTURE_STAMPS}/${stem}.done)
endforeach()
foreach(name ${WEB_CLIPS})
  if(name MATCHES "\\.wav$")
    string(REGEX REPLACE "\\.wav$" ".mp3" encoded ${name})
    add_custom_command(OUTPUT ${WEB_RES_DIR}/${encoded}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_RES_DIR}
      COMMAND ${LAME_EXECUTABLE} --quiet --cbr -b 128 -m m -q 2 --noreplaygain ${SWISHMO_NATIVE_BUILD}/Res/${name}
              ${WEB_RES_DIR}/${encoded}
      DEPENDS ${SWISHMO_NATIVE_BUILD}/Res/${name}
      VERBATIM)
  else()
    set(encoded ${name})
    add_custom_command(OUTPUT ${WEB_RES_DIR}/${encoded}
      COMMAND ${CMAKE_COMMAND} -E copy ${SWISHMO_NATIVE_BUILD}/Res/${name} ${WEB_RES_DIR}/${encoded}
      DEPENDS ${SWISHMO_NATIVE_BUILD}/Res/${name}
      VERBATIM)
  endif()
  list(APPEND web_res_outputs ${WEB_RES_DIR}/${encoded})
endforeach()
add_custom_target(web_res DEPENDS ${web_res_outputs})

# The site, made afresh: the page around the module, the generated icon at the manifest's sizes and the
# home-screen icons, the module, the text face and the encoded pictures and clips, then named and
# precompressed by scripts/stamp-web-site. The clips' lengths are read from the WAVs they come from.
file(GLOB WEB_PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
add_custom_target(site ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SITE_DIR}/icons
  COMMAND ${CMAKE_COMMAND} -E copy ${WEB_PAGE_FILES} ${SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${MODULE_DIR}/swishmo.js ${MODULE_DIR}/swishmo.wasm ${WEB_FONT} ${SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${WEB_RES_DIR} ${SITE_DIR}/res
  COMMAND ${CMAKE_COMMAND} -E copy ${SWISHMO_NATIVE_BUILD}/icons/hicolor/192x192/apps/swishmo.png ${SITE_DIR}/icons/icon-192.png
  COMMAND ${CMAKE_COMMAND} -E copy ${SWISHMO_NATIVE_BUILD}/icons/hicolor/512x512/apps/swishmo.png ${SITE_DIR}/icons/icon-512.png
  COMMAND ${CMAKE_COMMAND} -E copy ${SWISHMO_NATIVE_BUILD}/icons/web/apple-touch-icon.png
          ${SWISHMO_NATIVE_BUILD}/icons/web/icon-maskable-512.png ${SITE_DIR}/icons
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/stamp-web-site ${SITE_DIR} ${SWISHMO_NATIVE_BUILD}/Res ${BROTLI_EXECUTABLE}
  DEPENDS swishmo web_res web_font ${WEB_PAGE_FILES} ${CMAKE_SOURCE_DIR}/scripts/stamp-web-site
  VERBATIM)
