# Checks that the program's includes follow its layers:
#
#   front    -> console, run, progress, output, platform
#   console  -> output, platform           (console and run are siblings:
#   run      -> progress, output, platform   neither includes the other)
#   progress -> output, platform
#   output   -> platform
#   platform -> its own concept, and platform/text.h, the one shared base
#
# that the stand-in engine (engine/) and the program never include each
# other, and that no two files depend on each other, directly or through
# others. Every include form is read: "x", <x>, and paths with . or ..,
# resolved as the compiler would (a quoted one against the including file's
# folder first). Runs as part of every build, and on planted faults in the
# tests:
#
#   cmake -DSOURCE_DIR=<tree> [-DSTAMP=<file>] -P check-layers.cmake
#
# A header and the sources of the same name (x.h, x.cpp, x_posix.cpp,
# x_win32.cpp) make one unit; an include names the unit of its header.
cmake_minimum_required(VERSION 3.21)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check-layers: SOURCE_DIR is not set")
endif()

set(layers front console run progress output platform)
set(allowed_front console run progress output platform)
set(allowed_console output platform)
set(allowed_run progress output platform)
set(allowed_progress output platform)
set(allowed_output platform)
set(allowed_platform platform)
set(allowed_engine engine)
set(folders ${layers} engine)

set(problems "")
set(units "")

# The include as a path from the tree's top, or empty when it names no file
# of the tree's folders (a system or library header).
function(resolve_include file included out)
  get_filename_component(from ${file} DIRECTORY)
  set(candidates "")
  if(NOT included MATCHES "^/")
    list(APPEND candidates "${from}/${included}" "${included}")
  endif()
  foreach(candidate IN LISTS candidates)
    cmake_path(NORMAL_PATH candidate)
    string(REGEX MATCH "^([a-z_]+)/" prefix "${candidate}")
    if(prefix AND (EXISTS ${SOURCE_DIR}/${candidate} OR candidate STREQUAL included))
      string(REGEX REPLACE "/$" "" folder ${prefix})
      if(folder IN_LIST folders)
        set(${out} ${candidate} PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

foreach(layer IN LISTS folders)
  file(GLOB files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp
       ${SOURCE_DIR}/${layer}/*.rc ${SOURCE_DIR}/${layer}/*.in)
  foreach(file IN LISTS files)
    string(REGEX REPLACE "(_posix|_win32)?\\.(h|cpp|rc|h\\.in)$" "" unit ${file})
    list(APPEND units ${unit})
    string(MAKE_C_IDENTIFIER ${unit} unit_id)
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" written "${line}")
      resolve_include(${file} "${written}" included)
      if(NOT included)
        continue()
      endif()
      string(REGEX MATCH "^[a-z_]+" included_layer ${included})
      string(REGEX REPLACE "\\.h$" "" included_unit ${included})
      if(NOT included_layer STREQUAL layer AND NOT included_layer IN_LIST allowed_${layer})
        if(layer STREQUAL "engine" OR included_layer STREQUAL "engine")
          string(APPEND problems "  ${file} includes ${written}: the stand-in engine and the program never include each other\n")
        else()
          string(REPLACE ";" ", " allowed "${allowed_${layer}}")
          string(APPEND problems "  ${file} includes ${written}: ${layer}/ may include only ${allowed}\n")
        endif()
      endif()
      if(layer STREQUAL "platform" AND included_layer STREQUAL "platform" AND NOT included_unit STREQUAL unit
         AND NOT included_unit STREQUAL "platform/text")
        string(APPEND problems "  ${file} includes ${written}: a platform file includes its own concept only\n")
      endif()
      # The stand-in is another project's code in all but name: only its
      # border is checked, not how its own files lean on each other.
      if(NOT included_unit STREQUAL unit AND NOT layer STREQUAL "engine")
        list(APPEND edges_${unit_id} ${included_unit})
      endif()
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES units)

# A unit that reaches itself through its includes is part of a cycle.
foreach(unit IN LISTS units)
  string(MAKE_C_IDENTIFIER ${unit} unit_id)
  set(seen "")
  set(queue ${edges_${unit_id}})
  while(queue)
    list(POP_FRONT queue next)
    if(next STREQUAL unit)
      string(APPEND problems "  ${unit} depends on itself through its includes\n")
      break()
    endif()
    if(next IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${next})
    string(MAKE_C_IDENTIFIER ${next} next_id)
    list(APPEND queue ${edges_${next_id}})
  endwhile()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes that break the layering (front over console and run, then progress, output, platform):\n"
                      "${problems}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
