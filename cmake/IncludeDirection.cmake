# gauge_include_direction(TARGET FOLDER dir ALLOWED folder... FILES file...)
# Before TARGET builds, every source of the folder and every header in it is read, and an
# #include "host/FOLDER/..." of a folder not ALLOWED fails the build, naming the file, the line and
# the folders it may use.
function(gauge_include_direction target)
  cmake_parse_arguments(PARSE_ARGV 1 DIRECTION "" "FOLDER" "ALLOWED;FILES")
  file(GLOB headers ${DIRECTION_FOLDER}/*.h)
  set(files)
  foreach(file ${DIRECTION_FILES} ${headers})
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${DIRECTION_FOLDER})
    list(APPEND files ${file})
  endforeach()
  list(REMOVE_DUPLICATES files)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_include_direction.stamp)
  string(REPLACE ";" "," allowed "${DIRECTION_ALLOWED}")
  string(REPLACE ";" "," file_list "${files}")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DALLOWED=${allowed} -DFILES=${file_list} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_include_direction.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/check_include_direction.cmake
    COMMENT "Checking which host folders ${target} includes"
    VERBATIM)
  add_custom_target(${target}_include_direction DEPENDS ${stamp})
  add_dependencies(${target} ${target}_include_direction)
endfunction()
