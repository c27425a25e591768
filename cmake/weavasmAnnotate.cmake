# weavasm_annotate(TARGET [OUTPUT_DIRECTORY DIR] [LANGUAGES LANG...]
#                  [OPTIONS OPTION...])
#
# Puts weavasm --launch in front of TARGET's compiles of LANGUAGES (C and
# CXX unless told), before any launcher the target already has (ccache
# keeps working): each object then gets its annotated listing, OBJECT with
# .sss for its extension, beside it or under DIR (relative to the current
# binary directory) by the object's path. OPTIONS go to weavasm (--no-repeat,
# -C, --context=N, ...). Compiler launchers are run by the Makefile and
# Ninja generators only; with another, the target is left as it is and a
# warning says so.
include_guard(GLOBAL)

function(weavasm_annotate target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_DIRECTORY" "LANGUAGES;OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "weavasm_annotate(${target}): unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "weavasm_annotate: there is no target ${target}")
  endif()
  if(NOT CMAKE_GENERATOR MATCHES "Makefiles|Ninja")
    message(WARNING "weavasm_annotate(${target}): the ${CMAKE_GENERATOR} generator does not run compiler launchers, "
                    "so no listings are made; use a Makefile or Ninja generator for them")
    return()
  endif()
  if(NOT arg_LANGUAGES)
    set(arg_LANGUAGES C CXX)
  endif()
  get_target_property(weavasm weavasm::weavasm IMPORTED_LOCATION)
  set(launcher "${weavasm}" --launch ${arg_OPTIONS})
  if(arg_OUTPUT_DIRECTORY)
    get_filename_component(dir "${arg_OUTPUT_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    list(APPEND launcher "--out-dir=${dir}")
  endif()
  list(APPEND launcher --)
  foreach(lang IN LISTS arg_LANGUAGES)
    if(NOT lang MATCHES "^(C|CXX|OBJC|OBJCXX)$")
      message(FATAL_ERROR "weavasm_annotate(${target}): ${lang} is not a language weavasm annotates (C, CXX, OBJC, OBJCXX)")
    endif()
    get_target_property(before ${target} ${lang}_COMPILER_LAUNCHER)
    if(NOT before)
      set(before "")
    endif()
    set_property(TARGET ${target} PROPERTY ${lang}_COMPILER_LAUNCHER ${launcher} ${before})
  endforeach()
endfunction()
