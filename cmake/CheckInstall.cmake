# Installs the build tree into a fresh prefix and checks what arrived: each
# program in BINDIR, executable; its bash completion in
# DATADIR/bash-completion/completions; its page in MANDIR/man1, gzipped and clean
# under `mandoc -T lint -W warning`; the copyright file naming the licence.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DPROGRAMS=a;b -DBINDIR=bin
#         -DMANDIR=share/man -DDOCDIR=share/doc/romburn -DDATADIR=share
#         -DMANDOC=/usr/bin/mandoc
#         -P CheckInstall.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${PREFIX} failed: ${status}")
endif()

set(problems "")
foreach(program IN LISTS PROGRAMS)
  set(binary ${PREFIX}/${BINDIR}/${program})
  if(NOT EXISTS ${binary} OR IS_DIRECTORY ${binary})
    string(APPEND problems "missing program ${binary}\n")
  else()
    execute_process(COMMAND test -x ${binary} RESULT_VARIABLE not_executable)
    if(NOT not_executable EQUAL 0)
      string(APPEND problems "not executable: ${binary}\n")
    endif()
  endif()
  set(completion ${PREFIX}/${DATADIR}/bash-completion/completions/${program})
  if(NOT EXISTS ${completion})
    string(APPEND problems "missing bash completion ${completion}\n")
  endif()
  set(page ${PREFIX}/${MANDIR}/man1/${program}.1.gz)
  if(NOT EXISTS ${page})
    string(APPEND problems "missing page ${page}\n")
  elseif(NOT MANDOC)
    string(APPEND problems "mandoc not found: cannot check ${page} (run tools/install-deps.sh test)\n")
  else()
    execute_process(COMMAND ${MANDOC} -T lint -W warning ${page} RESULT_VARIABLE lint OUTPUT_VARIABLE said
                    ERROR_VARIABLE said)
    if(NOT lint EQUAL 0)
      string(APPEND problems "mandoc -T lint -W warning ${page}:\n${said}")
    endif()
  endif()
endforeach()

set(copyright ${PREFIX}/${DOCDIR}/copyright)
if(NOT EXISTS ${copyright})
  string(APPEND problems "missing ${copyright}\n")
else()
  file(READ ${copyright} text)
  if(NOT text MATCHES "\nLicense: MIT\n")
    string(APPEND problems "${copyright} does not name the licence (License: MIT)\n")
  endif()
endif()

if(problems)
  message(FATAL_ERROR "install tree in ${PREFIX}:\n${problems}")
endif()
message(STATUS "install tree in ${PREFIX}: ${PROGRAMS} with their pages and the copyright file")
