# The native dependencies when CMake runs with the NDK's toolchain (the
# Gradle build in android/). They get the names the desktop build gives them
# through pkg-config, so the rest of the build reads the same.
#
# - EGL, GLESv2, zlib: the NDK's own (system libraries of every device).
# - libpng, libdeflate, libjpeg-turbo, FreeType, tinyxml2 and the nlohmann JSON headers:
#   built for each ABI beforehand from their own releases with their CMake
#   builds and the same toolchain, and installed under
#   ${BB_ANDROID_PREFIX}/<ABI> (see the README); found there with
#   find_package. Nothing is downloaded during the build.
# - No FFmpeg, SDL2 or SDL2_mixer: sound goes through the Java media classes
#   (engine/audio/java_backend), the desktop decoder and mixer are not built.
# - jni.h comes with the NDK's sysroot.
set(BB_ANDROID_PREFIX "" CACHE PATH "Folder with one install prefix per ABI (arm64-v8a, ...) of the native dependencies")
if(BB_ANDROID_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${BB_ANDROID_PREFIX}/${ANDROID_ABI})
  list(PREPEND CMAKE_PREFIX_PATH ${BB_ANDROID_PREFIX}/${ANDROID_ABI})
endif()

function(bb_alias_target name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  if(ARGN)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

find_library(BB_EGL_LIBRARY EGL REQUIRED)
find_library(BB_GLES2_LIBRARY GLESv2 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
# libdeflate's install names its static library and header the same in every release.
find_library(BB_DEFLATE_LIBRARY NAMES deflate libdeflate REQUIRED)
find_path(BB_DEFLATE_INCLUDE_DIR libdeflate.h REQUIRED)
find_package(Freetype REQUIRED)
find_package(tinyxml2 CONFIG REQUIRED)
find_package(JPEG REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(Threads REQUIRED)

bb_alias_target(PkgConfig::EGL ${BB_EGL_LIBRARY})
bb_alias_target(PkgConfig::GLES2 ${BB_GLES2_LIBRARY})
bb_alias_target(PkgConfig::ZLIB ZLIB::ZLIB)
bb_alias_target(PkgConfig::PNG PNG::PNG)
bb_alias_target(PkgConfig::DEFLATE ${BB_DEFLATE_LIBRARY})
target_include_directories(PkgConfig::DEFLATE INTERFACE ${BB_DEFLATE_INCLUDE_DIR})
bb_alias_target(PkgConfig::FREETYPE Freetype::Freetype)
bb_alias_target(PkgConfig::TINYXML2 tinyxml2::tinyxml2)
bb_alias_target(PkgConfig::FFMPEG)
bb_alias_target(PkgConfig::SDL2)
bb_alias_target(PkgConfig::SDL2_MIXER)
set(JNI_INCLUDE_DIRS "")

# Only what a device runs: the library, no host programs, no asset generator,
# no tests or benchmarks.
set(BB_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(BB_BUILD_BENCH OFF CACHE BOOL "" FORCE)
