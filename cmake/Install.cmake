# What `cmake --install` puts where (GNUInstallDirs): the programs in bin/,
# the manual pages in share/man/man1/ (man/CMakeLists.txt), their bash
# completion in share/bash-completion/completions/, and the licence
# as share/doc/romburn/copyright, in Debian's machine-readable form, which
# names it (MIT) and holds its whole text.
set(ROMBURN_PROGRAMS romburn-sim romburn-mkimage romburn-info)
if(TARGET romburn)
  list(PREPEND ROMBURN_PROGRAMS romburn)
endif()
install(TARGETS ${ROMBURN_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Bash completion: one script, installed under each program's name, where
# bash-completion looks for it (share/bash-completion/completions/NAME).
foreach(program IN LISTS ROMBURN_PROGRAMS ITEMS romburn-bootimage)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/romburn.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()

file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${license_text}")
set(copyright_holder "${CMAKE_MATCH_1}")
# The licence text as a field of the copyright file: each line indented by
# one blank, an empty line written as " .".
string(STRIP "${license_text}" license_body)
string(REPLACE "\n" "\n " indented "${license_body}")
string(REPLACE "\n \n" "\n .\n" license_field " ${indented}\n")
file(WRITE ${CMAKE_BINARY_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${PROJECT_NAME}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${copyright_holder}\n"
  "License: MIT\n"
  "${license_field}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The install tree, checked as a test: every program and page in its place,
# the pages clean under mandoc's linter.
if(NOT DEFINED BUILD_TESTING OR BUILD_TESTING)
  find_program(ROMBURN_MANDOC mandoc)
  # romburn-bootimage too, installed by tools/bootimage wherever that is built.
  set(installed_programs ${ROMBURN_PROGRAMS})
  if(NOT ROMBURN_MEDIUM_SUBBUILD)
    list(APPEND installed_programs romburn-bootimage)
  endif()
  add_test(NAME install_tree
    COMMAND ${CMAKE_COMMAND}
            -DBUILD_DIR=${CMAKE_BINARY_DIR}
            -DPREFIX=${CMAKE_BINARY_DIR}/install-check
            "-DPROGRAMS=${installed_programs}"
            -DBINDIR=${CMAKE_INSTALL_BINDIR}
            -DMANDIR=${CMAKE_INSTALL_MANDIR}
            -DDOCDIR=${CMAKE_INSTALL_DOCDIR}
            -DDATADIR=${CMAKE_INSTALL_DATADIR}
            -DMANDOC=${ROMBURN_MANDOC}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckInstall.cmake)
  set_tests_properties(install_tree PROPERTIES LABELS package TIMEOUT ${ROMBURN_TEST_TIMEOUT})
endif()
