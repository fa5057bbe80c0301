# The command runner of the conformance scripts: run(COMMAND ARGS...) runs in
# ${WORK} and appends to the caller's `failures` a line for a command that
# fails or reports a sanitizer error.
function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err
                  TIMEOUT 120)
  if(NOT rc STREQUAL "0" OR err MATCHES "Sanitizer|runtime error")
    string(REPLACE ";" " " cmd "${ARGN}")
    set(failures "${failures}${cmd}: ${rc} ${err}\n" PARENT_SCOPE)
  endif()
endfunction()
