# Generates one image of each set but the atlas (one 4096 x 4096 sheet takes
# seconds to write; make bench makes it) and runs the floor program on each
# set; then runs pngbleed on the rgb set, whose output must match the floor's
# byte for byte. Fails when a program fails or an output is missing.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${CORPUS}" "${WORK}/data" --count 1 small medium large rgb pal RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "bench_corpus failed: ${result}")
endif()
foreach(set small medium large rgb pal)
  file(MAKE_DIRECTORY "${WORK}/out/${set}")
  execute_process(COMMAND "${FLOOR}" "${WORK}/data/${set}" "${WORK}/out/${set}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "bench_floor failed on ${set}: ${result}")
  endif()
  if(NOT EXISTS "${WORK}/out/${set}/${set}_000.png")
    message(FATAL_ERROR "bench_floor wrote no ${set}_000.png")
  endif()
endforeach()

# The tool asks for the two folders on standard input when no display is set.
file(MAKE_DIRECTORY "${WORK}/tool")
file(WRITE "${WORK}/answers.txt" "${WORK}/data/rgb\n${WORK}/tool\n")
execute_process(COMMAND "${TOOL}" INPUT_FILE "${WORK}/answers.txt" OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pngbleed failed on the rgb set: ${result}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/tool/rgb_000.png" "${WORK}/out/rgb/rgb_000.png"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pngbleed's rgb_000.png differs from the floor's")
endif()
file(REMOVE_RECURSE "${WORK}")
