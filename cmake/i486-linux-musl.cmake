# Builds for a 486 running Linux: Debian's clang-15 and lld-15 with the i486
# runtime that tools/medium/build-runtime.sh makes (musl, libc++ with
# libc++abi, libunwind, the compiler-rt builtins, libsgutils2), found in the
# sysroot ROMBURN_I486_SYSROOT. Everything links statically: the boot medium
# has no libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i486)

if(NOT ROMBURN_I486_SYSROOT)
  message(FATAL_ERROR "ROMBURN_I486_SYSROOT must name the i486 runtime (tools/medium/build-runtime.sh)")
endif()
# try_compile projects see the sysroot too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ROMBURN_I486_SYSROOT)

set(CMAKE_C_COMPILER clang-15)
set(CMAKE_CXX_COMPILER clang++-15)
set(CMAKE_C_COMPILER_TARGET i486-linux-musl)
set(CMAKE_CXX_COMPILER_TARGET i486-linux-musl)
set(CMAKE_AR llvm-ar-15 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-15 CACHE FILEPATH "")
set(CMAKE_SYSROOT ${ROMBURN_I486_SYSROOT})

# The runtime's own compiler headers and builtins (the resource folder), and
# libc++'s headers ahead of musl's; small code: each function and object in
# a section of its own so that the linker drops what nothing uses, -Oz, and
# the whole program optimised at link time (LTO), which inlines and drops
# across the project's libraries. Unwind tables only for the functions an
# exception can leave (a function that cannot throw needs none, as nothing
# unwinds through it): 3 KB less of /init, 1 KB less packed.
set(_romburn_i486
    "-march=i486 -resource-dir=${ROMBURN_I486_SYSROOT}/resource -ffunction-sections -fdata-sections -flto -fno-asynchronous-unwind-tables")
# Only tools/medium configures a build with this file, so its flags are
# set, not defaults: a change here reaches a build tree that exists.
set(CMAKE_C_FLAGS "${_romburn_i486}" CACHE STRING "" FORCE)
# No run-time type information but what the exceptions carry (nothing
# here asks for a type at run time).
set(CMAKE_CXX_FLAGS "${_romburn_i486} -fno-rtti" CACHE STRING "" FORCE)
# -Oz, not the compiler's MinSizeRel -Os: about 8 KB less of the packed
# initramfs.
set(CMAKE_C_FLAGS_MINSIZEREL "-Oz -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Oz -DNDEBUG" CACHE STRING "" FORCE)
# libc++'s headers from the runtime only, never a host's: on the compile
# line alone (the link line would call -nostdinc++ unused).
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${ROMBURN_I486_SYSROOT}/usr/include/c++/v1)
set(CMAKE_CXX_COMPILE_OBJECT "<CMAKE_CXX_COMPILER> -nostdinc++ <DEFINES> <INCLUDES> <FLAGS> -o <OBJECT> -c <SOURCE>")
# lld-15 by name: LTO needs the linker of the compiler's own LLVM (ld.lld
# may be an older one), and it folds identical functions whose address
# nothing takes (--icf=safe) and, at -O2, merges a string that ends
# another into it (1 KB less packed).
set(CMAKE_EXE_LINKER_FLAGS
    "-static --ld-path=ld.lld-15 -stdlib=libc++ -rtlib=compiler-rt -unwindlib=libunwind -Wl,--gc-sections -Wl,--icf=safe -Wl,-O2 -s"
    CACHE STRING "" FORCE)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
