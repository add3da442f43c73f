# Every library and tool from outside the suite, looked for once, here, and
# offered to the rest of the build as IMPORTED targets named kestra::<name>.
# No other CMakeLists looks for an outside library: each links these names,
# so that a library is found one way only and a missing one stops the
# configure at once, naming the Debian package that brings it
# (scripts/install-deps.sh installs them all).
#
# Included by the top CMakeLists.txt and by the fuzzing project, which
# builds some of the same folders on its own.

find_package(PkgConfig REQUIRED)

function(kestra_missing_dependency what debian_package)
  message(FATAL_ERROR "KestraGo needs ${what}, which was not found: install the Debian package "
                      "${debian_package} (scripts/install-deps.sh installs every package the suite needs).")
endfunction()

# kestra_pkg_dependency(<name> <Debian package> <pkg-config module>...):
# kestra::<name> carries the modules' include folders, flags and libraries.
function(kestra_pkg_dependency name debian_package)
  set(prefix KESTRA_DEPENDENCY_${name})
  pkg_check_modules(${prefix} IMPORTED_TARGET GLOBAL ${ARGN})
  if(NOT ${prefix}_FOUND)
    kestra_missing_dependency("${ARGN} (pkg-config)" ${debian_package})
  endif()
  add_library(kestra::${name} ALIAS PkgConfig::${prefix})
endfunction()

# kestra_cmake_dependency(<name> <imported target> <Debian package> <package> [args...]):
# a library found through its CMake package, kestra::<name> standing for one
# of the targets the package defines.
function(kestra_cmake_dependency name package_target debian_package package)
  find_package(${package} ${ARGN} GLOBAL)
  if(NOT TARGET ${package_target})
    kestra_missing_dependency(${package} ${debian_package})
  endif()
  add_library(kestra::${name} ALIAS ${package_target})
endfunction()

# ---------------------------------------------------------------- system
kestra_cmake_dependency(threads Threads::Threads libc6-dev Threads)

# ---------------------------------------------------------------- media
kestra_pkg_dependency(avformat libavformat-dev libavformat)
kestra_pkg_dependency(avcodec libavcodec-dev libavcodec)
kestra_pkg_dependency(avutil libavutil-dev libavutil)
kestra_pkg_dependency(swscale libswscale-dev libswscale)
kestra_pkg_dependency(swresample libswresample-dev libswresample)
kestra_pkg_dependency(sdl2 libsdl2-dev sdl2)

# ---------------------------------------------------------------- drawing, X11
kestra_cmake_dependency(gl OpenGL::GL libgl-dev OpenGL)
kestra_pkg_dependency(glew libglew-dev glew)
kestra_pkg_dependency(x11 libx11-dev x11)
kestra_pkg_dependency(xtst libxtst-dev xtst)

# The lens circle detector's three OpenCV modules. Debian ships OpenCV's
# CMake package only with the whole of libopencv-dev; without it the
# modules are found directly.
add_library(kestra::opencv INTERFACE IMPORTED GLOBAL)
find_package(OpenCV QUIET COMPONENTS core imgproc imgcodecs GLOBAL)
if(OpenCV_FOUND)
  target_include_directories(kestra::opencv INTERFACE ${OpenCV_INCLUDE_DIRS})
  target_link_libraries(kestra::opencv INTERFACE ${OpenCV_LIBS})
else()
  find_path(KESTRA_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
  if(NOT KESTRA_OPENCV_INCLUDE_DIR)
    kestra_missing_dependency("OpenCV's headers" libopencv-core-dev)
  endif()
  target_include_directories(kestra::opencv INTERFACE ${KESTRA_OPENCV_INCLUDE_DIR})
  foreach(module core imgproc imgcodecs)
    find_library(KESTRA_OPENCV_${module} opencv_${module})
    if(NOT KESTRA_OPENCV_${module})
      kestra_missing_dependency("OpenCV's ${module} module" libopencv-${module}-dev)
    endif()
    target_link_libraries(kestra::opencv INTERFACE ${KESTRA_OPENCV_${module}})
  endforeach()
endif()

# ---------------------------------------------------------------- user interface
kestra_pkg_dependency(glib libglib2.0-dev glib-2.0)
kestra_pkg_dependency(gtk3 libgtk-3-dev gtk+-3.0)
kestra_pkg_dependency(gdk_x11 libgtk-3-dev gdk-x11-3.0)
kestra_pkg_dependency(cairo libcairo2-dev cairo)
kestra_pkg_dependency(pango libpango1.0-dev pango)
kestra_pkg_dependency(pangocairo libpango1.0-dev pangocairo)
kestra_pkg_dependency(rsvg librsvg2-dev librsvg-2.0)
kestra_pkg_dependency(webkit libwebkit2gtk-4.1-dev webkit2gtk-4.1)
kestra_pkg_dependency(zip libzip-dev libzip)
kestra_pkg_dependency(pugixml libpugixml-dev pugixml)

# The skins' icons are drawn from SVG at build time.
find_program(KESTRA_RSVG_CONVERT rsvg-convert)
if(NOT KESTRA_RSVG_CONVERT)
  kestra_missing_dependency("the rsvg-convert program" librsvg2-bin)
endif()

# ---------------------------------------------------------------- updater
kestra_pkg_dependency(lua liblua5.1-0-dev lua5.1-c++)
kestra_pkg_dependency(curl libcurl4-openssl-dev libcurl)

# ---------------------------------------------------------------- tests
if(KESTRA_BUILD_TESTS)
  kestra_cmake_dependency(gtest GTest::gtest libgtest-dev GTest)
  add_library(kestra::gtest_main ALIAS GTest::gtest_main)
  if(NOT TARGET GTest::gmock)
    kestra_missing_dependency("Google Mock" libgmock-dev)
  endif()
  add_library(kestra::gmock ALIAS GTest::gmock)
endif()
