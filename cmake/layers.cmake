# The folders are layers, bottom-up. A folder may include its own headers and those of the
# folders before it in this list, never one after it. Run at configure time by the top-level
# CMakeLists.txt, and as the test "layers" (cmake -DQ_TOP=<source dir> -P cmake/layers.cmake)
# so that an include added later is caught without a fresh configure.
set(Q_LAYERS diag cfl files platform display engine vude src)

if(NOT Q_TOP)
  set(Q_TOP ${CMAKE_SOURCE_DIR})
endif()

set(q_layer_faults "")
list(LENGTH Q_LAYERS q_layer_count)
math(EXPR q_last "${q_layer_count} - 1")
foreach(q_i RANGE ${q_last})
  list(GET Q_LAYERS ${q_i} q_layer)
  file(GLOB_RECURSE q_files ${Q_TOP}/${q_layer}/*.h ${Q_TOP}/${q_layer}/*.cpp)
  foreach(q_file ${q_files})
    file(STRINGS ${q_file} q_includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"/]+/")
    foreach(q_line ${q_includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"/]+)/.*" "\\1" q_target "${q_line}")
      list(FIND Q_LAYERS ${q_target} q_j)
      if(q_j GREATER q_i)
        file(RELATIVE_PATH q_rel ${Q_TOP} ${q_file})
        string(APPEND q_layer_faults "  ${q_rel} (layer ${q_layer}) includes \"${q_target}/...\", a higher layer\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(q_layer_faults)
  message(FATAL_ERROR "A folder includes a higher layer:\n${q_layer_faults}"
                      "Move the piece it needs down instead (README, \"Layers\").")
endif()
