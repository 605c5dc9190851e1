# The libraries of the browser build: zlib, lzo2, libpng and libopenmpt as web/libs.sh built
# them into QUILLIMAR_WEB_PREFIX, and emscripten's own SDL 1.2 for the canvas, events and audio.
set(QUILLIMAR_WEB_PREFIX "" CACHE PATH "Prefix of the libraries web/libs.sh built")
if(NOT QUILLIMAR_WEB_PREFIX)
  message(FATAL_ERROR "The browser build needs -DQUILLIMAR_WEB_PREFIX=<prefix printed by web/libs.sh>")
endif()
set(QUILLIMAR_TESTS OFF CACHE BOOL "" FORCE)
set(QUILLIMAR_BENCH OFF CACHE BOOL "" FORCE)
list(APPEND CMAKE_FIND_ROOT_PATH ${QUILLIMAR_WEB_PREFIX})
set(ENV{PKG_CONFIG_LIBDIR} "${QUILLIMAR_WEB_PREFIX}/lib/pkgconfig")

find_package(PkgConfig REQUIRED)
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
pkg_check_modules(LZO REQUIRED IMPORTED_TARGET lzo2)
set(ZLIB_ROOT ${QUILLIMAR_WEB_PREFIX})
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)

add_library(PkgConfig::SDL INTERFACE IMPORTED)
set_target_properties(PkgConfig::SDL PROPERTIES INTERFACE_LINK_OPTIONS "-sUSE_SDL=1")
# No threads in the page: the fade and everything else run on the one thread.
add_library(Threads::Threads INTERFACE IMPORTED)

# libopenmpt reports a module it cannot load by throwing and catches it itself (it is built with
# -fexceptions, and the link keeps emscripten's exception support for it). The show's own code
# throws nothing the browser reaches, so it is compiled without landing pads: with them every call
# inside a function with a cleanup goes out to a script trampoline and back, and any function so
# called is in the function table, where a wait would count as reachable from every pointer call
# of its signature (web/asyncify-list.py).
add_compile_options(-fignore-exceptions)
add_link_options(-fexceptions)
