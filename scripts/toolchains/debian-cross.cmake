# Shared by the Debian cross toolchain files: BB_CROSS_TRIPLET names the
# compiler and the multiarch library folder, BB_CROSS_QEMU the emulator.
set(CMAKE_C_COMPILER ${BB_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${BB_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${BB_CROSS_TRIPLET})
# GCC's notes that the passing of some arguments changed in GCC 7.1 (-Wpsabi)
# say nothing here: everything is built with the one compiler.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
# pkg-config reads the target's .pc files only.
set(PKG_CONFIG_EXECUTABLE /usr/bin/${BB_CROSS_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config for the target")
# Libraries and headers of the target only (multiarch: /usr/lib/TRIPLET);
# programs (ffmpeg, espeak-ng, java) are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${BB_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# Target programs run through the emulator: the tests (CTest and GoogleTest
# discovery), the asset generator, and the runner the end-to-end tests start.
# The target's dynamic linker and libraries are the multiarch ones in /lib
# and /usr/lib/TRIPLET, so qemu needs no prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${BB_CROSS_QEMU})
if(BB_CROSS_EMULATOR_ENV)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env ${BB_CROSS_EMULATOR_ENV} /usr/bin/${BB_CROSS_QEMU})
endif()
