# The include check of the layers over a folder made here: a folder `net`
# whose library links `shell` only, among the folders shell, net, sync, app.
#   cmake -DSCAN=<layer_scan.cmake> -DWORK=<scratch folder> -P layer_scan_test.cmake
cmake_minimum_required(VERSION 3.25)

# name | the one line of the folder's file | "pass", or what the refusal names
set(cases
  "its own folder|#include \"net/agent.hpp\"|pass"
  "a folder its library links|#include \"shell/host.hpp\"|pass"
  "a library outside the application|#include \"common/error.hpp\"|pass"
  "a standard header|#include <string>|pass"
  "a folder above it|#include \"app/call.hpp\"|net/probe.cpp includes app/call.hpp"
  "a folder beside it|#include \"sync/background_sync.hpp\"|net/probe.cpp includes sync/background_sync.hpp"
  "spaces around the hash|  #  include \"app/call.hpp\"|net/probe.cpp includes app/call.hpp"
  "angle brackets|#include <app/call.hpp>|net/probe.cpp includes app/call.hpp"
)

set(failures 0)
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 line)
  list(GET parts 2 expected)
  math(EXPR index "${index} + 1")
  set(folder ${WORK}/${index}/net)
  file(REMOVE_RECURSE ${WORK}/${index})
  file(WRITE ${folder}/probe.cpp "${line}\n")
  file(WRITE ${folder}/probe.hpp "#pragma once\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DFOLDER_DIR=${folder} -DFOLDER=net -DALLOWED=shell "-DFOLDERS=shell;net;sync;app"
            -DSTAMP=${WORK}/${index}/checked -P ${SCAN}
    RESULT_VARIABLE result
    ERROR_VARIABLE errors)
  if(expected STREQUAL "pass")
    if(NOT result EQUAL 0 OR NOT EXISTS ${WORK}/${index}/checked)
      message(SEND_ERROR "${name}: refused, but the layers allow it:\n${errors}")
      math(EXPR failures "${failures} + 1")
    endif()
  else()
    string(FIND "${errors}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1 OR EXISTS ${WORK}/${index}/checked)
      message(SEND_ERROR "${name}: expected a refusal naming \"${expected}\", got (${result}):\n${errors}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
