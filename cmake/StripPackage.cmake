# CPack pre-build script: strips every ELF file in the package's staging
# tree, whichever rule installed it: the targets of this build and a program
# built by a sub-build and installed as a file alike (CPACK_STRIP_FILES would
# cover only the former). Runs with CPACK_TEMPORARY_INSTALL_DIRECTORY set by
# CPack.
find_program(ROMBURN_STRIP NAMES strip REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_SYMLINK "${path}")
    continue()
  endif()
  file(READ "${path}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")  # "\x7FELF"
    execute_process(COMMAND ${ROMBURN_STRIP} --strip-unneeded --remove-section=.comment "${path}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "strip failed on ${path}")
    endif()
  endif()
endforeach()
