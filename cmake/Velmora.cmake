# Helpers shared by every folder's CMakeLists.

# velmora_add_test(<name> LABELS <label>... SOURCES <file>... [LIBS <target>...])
# A GoogleTest program whose tests CTest lists one by one, with the labels
# unit, e2e or peer.
function(velmora_add_test name)
  cmake_parse_arguments(T "" "" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} velmora_interfaces GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELMORA_PROGRAM_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABELS}")
endfunction()

# velmora_add_module(<name> SOURCES <file>... [LIBS <target>...])
# A conversion module vel<name>.so in the program directory: entry points
# exported by name, everything else hidden, no undefined symbol left for run
# time but velcore's.
function(velmora_add_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(vel${name} MODULE ${M_SOURCES})
  set_target_properties(vel${name} PROPERTIES PREFIX "")
  target_link_libraries(vel${name} PRIVATE ${M_LIBS} velcore velmora_interfaces)
  target_link_options(vel${name} PRIVATE -Wl,--no-undefined)
endfunction()
