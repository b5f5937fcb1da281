# The web build: the player's libraries and the page's program, kyrel.js with kyrel.wasm, drawn through
# WebGL 2. The libraries below it come from scripts/web-deps, built with emcc from Debian's sources.
set(KYREL_WEB_PREFIXES "" CACHE STRING "Folders of the libraries built for the web (scripts/web-deps --prefixes)")

# C++ exceptions carry the player's errors, as natively; SSE2 code runs on WebAssembly's SIMD.
add_compile_options(-fexceptions -msimd128 -msse2)
add_link_options(-fexceptions)

# One imported target per library the player links, named as the native build names them.
function(kyrel_web_library target)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  foreach(name IN LISTS ARGN)
    unset(found CACHE)
    set(paths "")
    foreach(prefix IN LISTS KYREL_WEB_PREFIXES)
      list(APPEND paths ${prefix}/lib)
    endforeach()
    find_library(found NAMES ${name} PATHS ${paths} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT found)
      message(FATAL_ERROR "The web library ${name} is missing: run scripts/web (it builds it once)")
    endif()
    target_link_libraries(${target} INTERFACE ${found})
    unset(found CACHE)
  endforeach()
  foreach(prefix IN LISTS KYREL_WEB_PREFIXES)
    target_include_directories(${target} SYSTEM INTERFACE ${prefix}/include)
    # FreeType keeps its headers one folder down, as its pkg-config file says.
    if(EXISTS ${prefix}/include/freetype2)
      target_include_directories(${target} SYSTEM INTERFACE ${prefix}/include/freetype2)
    endif()
  endforeach()
endfunction()

# No worker threads in the page: what natively runs beside the frame runs in it (base/threads.h).
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
kyrel_web_library(ZLIB::ZLIB z)
kyrel_web_library(PNG::PNG png16 z)
kyrel_web_library(JPEG::JPEG jpeg)
kyrel_web_library(PkgConfig::FREETYPE freetype z)
kyrel_web_library(PkgConfig::OPENMPT openmpt mpg123 vorbisfile vorbis ogg z)
kyrel_web_library(PkgConfig::SNDFILE sndfile FLAC opus vorbisenc vorbis ogg mpg123 mp3lame)
# Emscripten's own OpenAL plays through Web Audio.
add_library(PkgConfig::OPENAL INTERFACE IMPORTED GLOBAL)
target_link_libraries(PkgConfig::OPENAL INTERFACE openal)

# The page's program: kyrel.js and kyrel.wasm, a factory (createKyrel) the page calls once per run with its canvas,
# its command line and the show's pak. The typefaces "Arial" maps to travel inside it.
set(KYREL_WEB_FONTS /usr/share/fonts/truetype/liberation2 CACHE PATH "Where the Liberation Sans files are")
function(kyrel_web_program target source)
  add_executable(${target} ${source})
  target_link_libraries(${target} PRIVATE kyrel_app)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME kyrel SUFFIX .js)
  set(fonts "")
  foreach(style Regular Bold Italic BoldItalic)
    # SHELL: keeps each --embed-file with its file (CMake folds repeated options into one otherwise).
    list(APPEND fonts "SHELL:--embed-file ${KYREL_WEB_FONTS}/LiberationSans-${style}.ttf@/fonts/LiberationSans-${style}.ttf")
  endforeach()
  target_link_options(${target} PRIVATE
    -sMODULARIZE=1 -sEXPORT_NAME=createKyrel -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFORCE_FILESYSTEM=1 -sEXIT_RUNTIME=0
    "-sEXPORTED_RUNTIME_METHODS=['FS','UTF8ToString']" "-sEXPORTED_FUNCTIONS=['_main','_kyrel_stop']"
    ${fonts})
endfunction()

include(cmake/KyrelLibrary.cmake)
include(cmake/Embed.cmake)
add_subdirectory(src)
