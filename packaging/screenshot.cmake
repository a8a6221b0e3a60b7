# cmake [-DEMULATOR=...] -DPROGRAM=... -DFRAMES=... -DPACE=... -DSHOT=... -P screenshot.cmake
# Runs a program headless to the end of its FRAMES-th frame and keeps its
# picture in SHOT. Standard input is the null device, so that a key typed at
# the terminal of the build cannot end the run early.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SCREEN_OUTPUT=none SCREEN_PACE=${PACE} SCREEN_FRAMES=${FRAMES} SCREEN_SHOT=${SHOT}
          ${EMULATOR} ${PROGRAM}
  INPUT_FILE /dev/null
  OUTPUT_QUIET
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with status ${status} instead of writing ${SHOT}")
endif()
