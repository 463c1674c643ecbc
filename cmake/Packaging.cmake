# `make package`: one Debian package, build/romburn_X.Y.Z_ARCH.deb, holding
# what `cmake --install` puts in place, under /usr. romburn is static and
# needs no library; romburn-sim and the tools need the C++ runtime, and
# dpkg-shlibdeps derives those dependencies from the binaries themselves, so
# a library added later is listed without a change here.
set(ROMBURN_PACKAGE_MAINTAINER "ROMBURN developers <romburn@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The ROMBURN developers")
set(CPACK_PACKAGE_CONTACT "${ROMBURN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "flash ROM updater for ATAPI CD-ROM drives on an IDE channel")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "romburn rewrites the flash ROM firmware of an ATAPI CD-ROM drive on a\n"
  "PC's IDE channel by polled port I/O (x86 Linux, root, a channel that no\n"
  "kernel driver holds). romburn-sim runs the same program against a\n"
  "simulated PC as a dry run; romburn-info shows what a firmware image\n"
  "holds, read as the updater reads it; romburn-mkimage writes sample\n"
  "images; romburn-bootimage writes a boot floppy, CD or USB stick that runs\n"
  "it on any PC from a 486 with 16 MB up (its i486 kernel and program are in\n"
  "the package).\n"
  "Licence: MIT (/usr/share/doc/romburn/copyright).")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Every ELF file in the package stripped, those of this build's targets and
# those a sub-build made alike.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/StripPackage.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # romburn_X.Y.Z_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ROMBURN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# romburn-bootimage writes the boot media from the kernel and program the
# package carries; what it runs to write them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mtools, syslinux, syslinux-common, isolinux, xorriso, cpio, zstd, binutils")

# The Debian changelog (a native package's changelog.gz) and the lintian
# overrides the README explains. Its version must be the project's.
file(STRINGS ${PROJECT_SOURCE_DIR}/package/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^romburn \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "package/changelog starts with '${changelog_head}', not version ${PROJECT_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/package/changelog)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/package/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/package/changelog
  COMMENT "Compressing the package changelog")
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/package/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${PROJECT_NAME})

include(CPack)
