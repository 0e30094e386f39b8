# Cross build for arm64 (Android's arm64-v8a) with Debian's cross compiler
# and the :arm64 libraries (scripts/cross.sh installs them). Target programs,
# the tests and the asset generator included, run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(BB_CROSS_TRIPLET aarch64-linux-gnu)
set(BB_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
