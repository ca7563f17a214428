# Helpers shared by every folder's CMakeLists.

# velmora_unity_build(<target>)
# Compiles a test program's sources as one translation unit: the test
# framework's and the standard library's templates are then instantiated once
# a program instead of once a file, which more than halves the build of the
# tests. Test files keep their helpers in anonymous namespaces with names of
# their own, so they stay correct when compiled together.
function(velmora_unity_build target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
endfunction()

# velmora_add_test(<name> LABELS <label>... SOURCES <file>... [LIBS <target>...])
# A GoogleTest program whose tests CTest lists one by one, with the labels
# unit, e2e or peer.
function(velmora_add_test name)
  cmake_parse_arguments(T "" "" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  velmora_unity_build(${name})
  # A fixed-address program: a position-independent one relocates each of its
  # pointers at every start, and CTest starts a process per test.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_link_libraries(${name} PRIVATE ${T_LIBS} velmora_interfaces GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELMORA_PROGRAM_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABELS}")
endfunction()

# velmora_add_fuzz(<name> SOURCES <file>... [LIBS <target>...] CORPUS <dir>
#                  MUTATIONS <count>)
# A fuzz target whose sources define LLVMFuzzerTestOneInput. In the normal
# build it links tests/fuzz/driver.cpp, which replays the seed corpus and runs
# COUNT deterministic mutations, as a CTest with the label unit (so CI runs it
# under the sanitizers). A count, not a time, bounds the run, so every
# machine tries the same inputs; each target's count is what a couple of
# seconds gave it. With VELMORA_FUZZ (clang) it
# links libFuzzer instead, for the long runs of scripts/fuzz.sh, which reads
# the targets and corpora from fuzz_targets.txt in the build directory.
option(VELMORA_FUZZ "Build the fuzz targets with libFuzzer (clang only)" OFF)
if(VELMORA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
  # libvelcore.so and the modules are linked with --no-undefined, and clang
  # links its static sanitizer runtime into programs only, so every link uses
  # the shared runtime instead (scripts/fuzz.sh preloads it).
  add_link_options(-fsanitize=address -shared-libsan)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz_targets.txt "")
endif()

function(velmora_add_fuzz name)
  cmake_parse_arguments(F "" "CORPUS;MUTATIONS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_CORPUS OR NOT F_MUTATIONS)
    message(FATAL_ERROR "velmora_add_fuzz(${name}): CORPUS and MUTATIONS are required")
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} velmora_interfaces)
  if(VELMORA_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz_targets.txt "${name} ${F_CORPUS}\n")
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz/driver.cpp)
    add_test(NAME ${name} COMMAND ${name} ${F_CORPUS} ${F_MUTATIONS})
    set_tests_properties(${name} PROPERTIES LABELS unit)
  endif()
endfunction()

# velmora_tsv_table(<output> TABLE <file> COLUMNS <kinds> TYPE <row type> NAME <array>)
# Generates <output>, a C++ array initialiser of the table's rows, at build
# time (cmake/tsv_to_cpp.cmake tells the format). COLUMNS: "s" text, "i"
# number per column, comma-separated.
function(velmora_tsv_table output)
  cmake_parse_arguments(T "" "TABLE;COLUMNS;TYPE;NAME" "" ${ARGN})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DTABLE=${T_TABLE} -DCOLUMNS=${T_COLUMNS} -DTYPE=${T_TYPE}
            -DNAME=${T_NAME} -DOUTPUT=${output} -P ${PROJECT_SOURCE_DIR}/cmake/tsv_to_cpp.cmake
    DEPENDS ${T_TABLE} ${PROJECT_SOURCE_DIR}/cmake/tsv_to_cpp.cmake
    COMMENT "Generating ${T_NAME} from ${T_TABLE}")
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

# velmora_add_programs_target()
# The target `programs`: every program and conversion module a user runs (the
# console, the job process, the modules, the command-line tools), without the
# test programs, benchmarks and fuzz targets, so the demo builds only what it
# runs. Called once, after every folder is added.
function(velmora_add_programs_target)
  set(programs "")
  set(pending ${CMAKE_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(target MATCHES "_(test|fuzz|bench)$")
        continue()
      endif()
      # Modules a user loads are named vel<name>; other loadable libraries
      # are stand-ins that tests load.
      if(type STREQUAL "EXECUTABLE" OR (type STREQUAL "MODULE_LIBRARY" AND target MATCHES "^vel"))
        list(APPEND programs ${target})
      endif()
    endforeach()
  endwhile()
  # The option catalogue (vlod.dat) and the help pages sit beside the console
  # that reads them.
  add_custom_target(programs DEPENDS ${programs} option_catalogue help_pages)
endfunction()
