# Cross build for 64-bit ARM Linux with Debian's cross compilers and the arm64 libraries of the
# machine's multiarch tree (scripts/install-cross.sh installs both):
#   cmake -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
# Programs the build runs itself (the icon's conversion) run under qemu's user-mode emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
# The package's architecture; CPack would take the machine's own.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)

# pkg-config sees only the arm64 libraries' files, and ours for SDL 1.2: Debian's arm64
# libsdl1.2-dev cannot be installed beside the amd64 one, so the build compiles against the
# amd64 package's headers and links the arm64 run-time library. The arm64 package's headers are
# byte for byte the amd64 one's (SDL_config.h included: the same drivers and C library functions,
# a 64-bit integer type and little-endian bytes are true of both), and SDL_endian.h chooses its
# byte-swap code by the compiler's own macros. The linker wants the library by its development
# name, so the file points at a folder of ours where libSDL.so leads to the run-time library; the
# program then names libSDL-1.2.so.0, as the amd64 one does.
get_property(q_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT q_in_try_compile)
  set(q_sdl_runtime /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/libSDL-1.2.so.0)
  if(NOT EXISTS ${q_sdl_runtime})
    message(FATAL_ERROR "${q_sdl_runtime} is missing (scripts/install-cross.sh installs libsdl1.2debian:arm64)")
  endif()
  set(q_cross_pc ${CMAKE_BINARY_DIR}/cross-pkgconfig)
  file(MAKE_DIRECTORY ${q_cross_pc}/lib)
  file(CREATE_LINK ${q_sdl_runtime} ${q_cross_pc}/lib/libSDL.so SYMBOLIC)
  file(CONFIGURE OUTPUT ${q_cross_pc}/sdl.pc CONTENT [[
# SDL 1.2 for the arm64 cross build: the amd64 package's headers, the arm64 run-time library.
prefix=/usr
libdir=@q_cross_pc@/lib
includedir=${prefix}/include

Name: sdl
Description: SDL 1.2 (arm64 run-time library with the shared headers)
Version: 1.2.15
Libs: -L${libdir} -lSDL
Cflags: -I${includedir}/SDL -D_GNU_SOURCE=1 -D_REENTRANT
]] @ONLY)
  set(ENV{PKG_CONFIG_LIBDIR}
    "${q_cross_pc}:/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig")
  unset(ENV{PKG_CONFIG_PATH})
endif()
