# Run by the build of pngbleed_bleed_textures() (cmake -P): deletes the
# outputs listed in MADE, the list the last run recorded, that CURRENT, the
# outputs of this configuration, no longer lists, then records CURRENT as
# MADE. Only files those lists name are deleted, and the folders below
# OUTPUT_DIR that this leaves empty.
cmake_minimum_required(VERSION 3.20)

foreach(variable IN ITEMS CURRENT MADE OUTPUT_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "pngbleedPruneOutputs: ${variable} is not set")
  endif()
endforeach()

# One path a line.
file(STRINGS "${CURRENT}" current)
set(made "")
if(EXISTS "${MADE}")
  file(STRINGS "${MADE}" made)
endif()

foreach(path IN LISTS made)
  # A file still made, or one gone already; a folder was never an output.
  if(path IN_LIST current OR IS_DIRECTORY "${path}" OR NOT EXISTS "${path}")
    continue()
  endif()
  file(REMOVE "${path}")
  # The folders it leaves empty, below OUTPUT_DIR: a sub-folder of textures
  # removed from the sources goes from the outputs too. A folder that will
  # hold an output of this build stays, even while it is empty.
  get_filename_component(folder "${path}" DIRECTORY)
  while(IS_DIRECTORY "${folder}")
    cmake_path(IS_PREFIX OUTPUT_DIR "${folder}" below)
    if(NOT below OR folder STREQUAL OUTPUT_DIR)
      break()
    endif()
    file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
    set(needed FALSE)
    foreach(output IN LISTS current)
      cmake_path(IS_PREFIX folder "${output}" needed)
      if(needed)
        break()
      endif()
    endforeach()
    if(left OR needed)
      break()
    endif()
    file(REMOVE_RECURSE "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()

configure_file("${CURRENT}" "${MADE}" COPYONLY)
