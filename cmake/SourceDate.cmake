# The release date of this build, in seconds since 1970: the date of the
# newest entry of package/changelog (its first " -- NAME <MAIL>  DATE" line),
# the value Debian's package build puts in SOURCE_DATE_EPOCH too. The boot
# medium's kernel carries it as its build time, and romburn-bootimage puts
# it on every file and volume it writes, so that the same images and the
# same build give the same medium, byte for byte.
set(_changelog ${PROJECT_SOURCE_DIR}/package/changelog)
file(STRINGS ${_changelog} _trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" _release_date "${_trailer}")
execute_process(COMMAND date -u -d "${_release_date}" +%s
                OUTPUT_VARIABLE ROMBURN_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _date_status ERROR_QUIET)
if(NOT _date_status EQUAL 0 OR NOT ROMBURN_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "package/changelog: no release date in its newest entry's line '${_trailer}'")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_changelog})
