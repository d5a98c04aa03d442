include_guard(GLOBAL)

set(_pngbleed_prune_script "${CMAKE_CURRENT_LIST_DIR}/pngbleedPruneOutputs.cmake")

# pngbleed_bleed_textures(TARGET name SOURCE_DIR dir OUTPUT_DIR dir [RINGS n]
#                         [COMPRESSION default|fast|smallest])
#
# Adds one build step per PNG below SOURCE_DIR (".png" in any letter case,
# sub-folders included) that writes its bled copy to the same path below
# OUTPUT_DIR, and a target `name`, built by default, that depends on every
# output. Each step depends on its own texture and on the tool, so a build
# re-bleeds only the textures that changed, as many at once as the build
# runs. Textures added or removed are seen at the next build, and the bled
# copy of a texture removed is deleted then: the function keeps the list of
# the outputs it made and removes, at build time, those that no texture
# produces any more (never another file of OUTPUT_DIR). A relative
# SOURCE_DIR is taken from the current source folder, a relative OUTPUT_DIR
# from the current build folder. COMPRESSION is the tool's --compression:
# fast while artists iterate, smallest for textures shipped as PNG.
function(pngbleed_bleed_textures)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;SOURCE_DIR;OUTPUT_DIR;RINGS;COMPRESSION" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "pngbleed_bleed_textures: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required IN ITEMS TARGET SOURCE_DIR OUTPUT_DIR)
    if(NOT arg_${required})
      message(FATAL_ERROR "pngbleed_bleed_textures: ${required} is required")
    endif()
  endforeach()
  get_filename_component(source "${arg_SOURCE_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(output "${arg_OUTPUT_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  set(rings "")
  if(DEFINED arg_RINGS)
    set(rings --rings "${arg_RINGS}")
  endif()
  set(compression "")
  if(DEFINED arg_COMPRESSION)
    if(NOT arg_COMPRESSION MATCHES "^(default|fast|smallest)$")
      message(FATAL_ERROR "pngbleed_bleed_textures: COMPRESSION must be default, fast or smallest")
    endif()
    set(compression --compression "${arg_COMPRESSION}")
  endif()

  file(GLOB_RECURSE textures CONFIGURE_DEPENDS RELATIVE "${source}" "${source}/*.[pP][nN][gG]")
  list(SORT textures)
  set(outputs "")
  foreach(texture IN LISTS textures)
    set(bled "${output}/${texture}")
    # Ninja creates the folders of its outputs; other generators need a step,
    # which costs more than the bleed of a small texture.
    set(make_folder "")
    if(NOT CMAKE_GENERATOR MATCHES "Ninja")
      get_filename_component(folder "${bled}" DIRECTORY)
      set(make_folder COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}")
    endif()
    add_custom_command(
      OUTPUT "${bled}"
      ${make_folder}
      COMMAND pngbleed::pngbleed -q ${rings} ${compression} "${source}/${texture}" "${bled}"
      # The tool's file too: a new version of it bleeds everything again.
      DEPENDS "${source}/${texture}" "$<TARGET_FILE:pngbleed::pngbleed>"
      COMMENT "Bleeding ${texture}"
      VERBATIM)
    list(APPEND outputs "${bled}")
  endforeach()

  # Stale outputs. The outputs of this configuration are written at
  # configure time, only when they change; the build compares them with
  # those the last build recorded, deletes the outputs that are gone from
  # the list and records the new list.
  set(records "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/pngbleed_${arg_TARGET}")
  string(REPLACE ";" "\n" listed "${outputs}")
  file(CONFIGURE OUTPUT "${records}/outputs.txt" CONTENT "${listed}\n" @ONLY)
  add_custom_command(
    OUTPUT "${records}/made.txt"
    COMMAND "${CMAKE_COMMAND}" "-DCURRENT=${records}/outputs.txt" "-DMADE=${records}/made.txt"
            "-DOUTPUT_DIR=${output}" -P "${_pngbleed_prune_script}"
    DEPENDS "${records}/outputs.txt" "${_pngbleed_prune_script}"
    COMMENT "Looking for bled copies of removed textures"
    VERBATIM)
  add_custom_target(${arg_TARGET} ALL DEPENDS ${outputs} "${records}/made.txt")
endfunction()
