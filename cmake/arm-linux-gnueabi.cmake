# Cross build for the camera: ARMv5TE, soft-float, the Debian armel ABI.
#
#   cmake -S . -B build/armel -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.cmake \
#         -DSNS_ARMEL_SYSROOT=build/armel/sysroot
#
# SNS_ARMEL_SYSROOT holds the armel packages that the cross toolchain does
# not bring (TinyXML), unpacked by cmake/armel-sysroot.sh. Executables run
# under qemu-arm with the toolchain's own sysroot as the loader prefix; the
# build tree and SNS_ARMEL_SYSROOT are outside that prefix, so qemu finds
# them through the build RPATH at their host paths.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv5te)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)

set(SNS_CROSS_PREFIX arm-linux-gnueabi-)
set(SNS_CROSS_SYSROOT /usr/arm-linux-gnueabi)

set(CMAKE_C_COMPILER ${SNS_CROSS_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${SNS_CROSS_PREFIX}g++)
# 64-bit file offsets: under qemu-user on a 64-bit host, directory cookies
# are 64-bit and readdir without them fails with EOVERFLOW. No interface of
# the library carries off_t, so its ABI does not change.
#
# Thumb code: ARMv5TE runs it beside ARM code (interworking), in about two
# thirds of the flash that ARM code takes.
set(CMAKE_C_FLAGS_INIT "-march=armv5te -mthumb -mfloat-abi=soft -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-march=armv5te -mthumb -mfloat-abi=soft -D_FILE_OFFSET_BITS=64")
# The read-only-after-relocation segment, as Debian's hardening links it:
# without it the library's relocated pointers stay writable inside the
# camera's main application. It ends on a page boundary, so the file pads
# to it: tables of pointers (relocated, in that segment) cost flash twice.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-z,relro")
# ARMv5TE has no 64-bit atomic instructions: such atomics are calls into
# libatomic (kernel helpers underneath).
set(CMAKE_C_STANDARD_LIBRARIES_INIT "-latomic")
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "-latomic")

# try_compile projects see the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SNS_ARMEL_SYSROOT)
if(SNS_ARMEL_SYSROOT)
  get_filename_component(SNS_ARMEL_SYSROOT "${SNS_ARMEL_SYSROOT}" ABSOLUTE)
endif()

set(CMAKE_FIND_ROOT_PATH ${SNS_CROSS_SYSROOT} ${SNS_ARMEL_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(SNS_QEMU_ARM qemu-arm)
if(SNS_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SNS_QEMU_ARM} -cpu arm926 -L ${SNS_CROSS_SYSROOT})
endif()
