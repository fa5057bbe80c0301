# The command runner of the conformance scripts: run(COMMAND ARGS...) runs in
# ${WORK} and appends to the caller's `failures` a line for a command that
# fails or reports a sanitizer error. run_fails(COMMAND ARGS...) does the same
# for a command that must end with ieconvert's clean failure (status 1).
function(run_with_status status)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err
                  TIMEOUT 120)
  if(NOT rc STREQUAL "${status}" OR err MATCHES "Sanitizer|runtime error")
    string(REPLACE ";" " " cmd "${ARGN}")
    set(failures "${failures}${cmd}: ${rc}, expected ${status} ${err}\n" PARENT_SCOPE)
  endif()
endfunction()
function(run)
  run_with_status(0 ${ARGN})
  set(failures "${failures}" PARENT_SCOPE)
endfunction()
function(run_fails)
  run_with_status(1 ${ARGN})
  set(failures "${failures}" PARENT_SCOPE)
endfunction()
