# One static library per source folder; sources are found by glob so adding a file needs no
# CMake edit. vesk_library(<name> <folder> [PUBLIC libs...] [PRIVATE libs...] [EXCLUDE files...])

function(vesk_apply_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Woverloaded-virtual
                                           -Wno-missing-field-initializers)
  if(VESK_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# Ninja's autogen step re-runs moc when a listfile it read changes, but not when the glob finds
# a new header. Keeping each target's source list in a listfile of its own closes that gap.
function(vesk_track_sources target)
  set(list_file "${CMAKE_BINARY_DIR}/autogen-sources/${target}.cmake")
  string(REPLACE ";" "\n# " listed "${ARGN}")
  file(CONFIGURE OUTPUT "${list_file}" CONTENT "# ${listed}\n")
  include("${list_file}")
endfunction()

function(vesk_library name folder)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${folder}/*.cpp" "${CMAKE_SOURCE_DIR}/${folder}/*.h"
       "${CMAKE_SOURCE_DIR}/${folder}/*.qrc")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_SOURCE_DIR}/${folder}/${excluded}")
  endforeach()
  if(NOT sources)
    set(placeholder "${CMAKE_BINARY_DIR}/empty/${name}.cpp")
    # Written only when it changes, so reconfiguring does not rebuild and relink the program.
    file(CONFIGURE OUTPUT "${placeholder}" CONTENT "// ${folder} has no sources yet\n")
    set(sources "${placeholder}")
  endif()
  add_library(${name} STATIC ${sources})
  vesk_track_sources(${name} ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  vesk_apply_warnings(${name})
  if(VESK_SANITIZE)
    target_link_options(${name} INTERFACE -fsanitize=address,undefined)
  endif()
endfunction()
