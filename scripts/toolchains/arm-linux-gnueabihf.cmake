# Cross build for armv7 (Android's armeabi-v7a; Debian's armhf) with Debian's
# cross compiler and the :armhf libraries (scripts/cross.sh installs them).
# Target programs run under qemu-user. Mesa's llvmpipe draws nothing but the
# clear colour under qemu-arm (its JIT), so GL runs on softpipe here.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(BB_CROSS_TRIPLET arm-linux-gnueabihf)
set(BB_CROSS_QEMU qemu-arm)
set(BB_CROSS_EMULATOR_ENV GALLIUM_DRIVER=softpipe)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
