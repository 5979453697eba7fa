# How a source folder becomes a library, and a test folder becomes test programs.
#
# Each source folder is one static library. Its public include directory is the
# folder itself (and, for a library with subfolders, each subfolder), so a file
# can include only the headers of the libraries it links: an include that
# reaches upwards fails to compile instead of slipping through.

include(${CMAKE_CURRENT_LIST_DIR}/UnityAlone.cmake)

# Marks those of the given sources that GLENARCH_UNITY_ALONE names.
function(glenarch_unity_alone)
  foreach(src ${ARGN})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(rel IN_LIST GLENARCH_UNITY_ALONE)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# glenarch_library(NAME name [SUBDIRS dir...] [PUBLIC_LIBS lib...] [PRIVATE_LIBS lib...])
# Sources are every .cpp below the current folder; new files need no CMake edit.
function(glenarch_library)
  cmake_parse_arguments(ARG "" "NAME" "SUBDIRS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT sources)
    return() # a folder whose first sources have not arrived yet
  endif()
  add_library(${ARG_NAME} STATIC ${sources})
  target_include_directories(${ARG_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(sub ${ARG_SUBDIRS})
    target_include_directories(${ARG_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
  endforeach()
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_PUBLIC_LIBS} Threads::Threads PRIVATE ${ARG_PRIVATE_LIBS})
  if(GLENARCH_UNITY_BUILD)
    set_target_properties(${ARG_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${GLENARCH_UNITY_BATCH_SIZE})
    glenarch_unity_alone(${sources})
  endif()
endfunction()

# _glenarch_test_objects(name libs sources...): test files compiled as one object library.
function(_glenarch_test_objects name libs)
  add_library(${name} OBJECT ${ARGN})
  target_compile_options(${name} PRIVATE ${GLENARCH_TEST_OPTIMIZATION})
  if(TARGET test_pch)
    target_precompile_headers(${name} REUSE_FROM test_pch)
  endif()
  target_link_libraries(${name} PRIVATE ${libs} test_support GTest::gmock GTest::gtest)
endfunction()

# glenarch_tests(LIBS lib... [SEPARATE file...])
# Every *Test.cpp in the current folder is registered in CTest as its own test,
# <folder>_<file>. The files of one folder are linked into one program,
# <folder>_tests (one link of the libraries instead of one per file), and CTest
# runs that program once per file with --test-file=<file>, so each file still
# runs in a process of its own. The files compile together in the object
# library <folder>_tests_objects (in unity batches when GLENARCH_UNITY_BUILD is
# on); a file named after SEPARATE compiles alone, as the object library
# <folder>_<file>_obj, for a definition or a dependency of its own. The target
# <folder>_<file> builds the program that holds the file.
# A line "// test-labels: a b" near the top of a test file gives it CTest
# labels; "threads" marks the tests that also run under ThreadSanitizer. In a
# ThreadSanitizer build only those are built. "gl" marks the tests that open an
# OpenGL window: Mesa keeps memory in driver modules it unloads again, which
# LeakSanitizer can then neither trace nor name, so under AddressSanitizer
# those tests (and the programs they start) run with a shim preloaded that
# keeps every module loaded, and their leak check stays on. Under
# ThreadSanitizer the same shim keeps the driver that its suppressions name
# loaded (see tests/tsan-suppressions.txt).
function(glenarch_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;SEPARATE" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  set(program ${prefix}_tests)
  set(objects "")
  set(batched "")
  set(keep_modules OFF)
  # The sanitizers slow the heaviest programs past the usual limit.
  set(timeout 300)
  if(GLENARCH_ASAN OR GLENARCH_TSAN)
    set(timeout 900)
  endif()
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    file(STRINGS ${src} label_lines REGEX "^// test-labels:" LIMIT_COUNT 1)
    set(labels "")
    if(label_lines)
      string(REGEX REPLACE "^// test-labels:[ ]*" "" labels "${label_lines}")
      string(REPLACE " " ";" labels "${labels}")
    endif()
    if(GLENARCH_TSAN AND NOT "threads" IN_LIST labels)
      continue()
    endif()
    set(target ${prefix}_${stem})
    if(stem IN_LIST ARG_SEPARATE)
      _glenarch_test_objects(${target}_obj "${ARG_LIBS}" ${src})
      list(APPEND objects ${target}_obj)
    else()
      list(APPEND batched ${src})
    endif()
    add_custom_target(${target})
    add_dependencies(${target} ${program})
    # "// test-parts: N" splits a file of slow, independent tests into N CTest
    # tests, <target>_part1..N, which CTest can run side by side: GoogleTest's
    # sharding gives each of the file's tests to exactly one part.
    file(STRINGS ${src} part_lines REGEX "^// test-parts:" LIMIT_COUNT 1)
    set(parts 1)
    if(part_lines)
      string(REGEX REPLACE "^// test-parts:[ ]*([0-9]+).*" "\\1" parts "${part_lines}")
    endif()
    set(cost 0)
    foreach(entry ${GLENARCH_TEST_COSTS})
      if(entry MATCHES "^${target}=([0-9]+)$")
        math(EXPR cost "${CMAKE_MATCH_1} / ${parts}")
      endif()
    endforeach()
    foreach(part RANGE 1 ${parts})
      set(name ${target})
      if(parts GREATER 1)
        set(name ${target}_part${part})
      endif()
      add_test(NAME ${name} COMMAND ${program} --test-file=${stem} --gtest_brief=1
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      # Each test gets a writable folder of its own, so no test can
      # touch the user's real store or another test's files.
      set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT
        "GLENARCH_SOURCE_DIR=${PROJECT_SOURCE_DIR};GLENARCH_BINARY_DIR=${PROJECT_BINARY_DIR};GLENARCH_WRITABLE_PATH=${CMAKE_CURRENT_BINARY_DIR}/${name}.data/")
      if(parts GREATER 1)
        math(EXPR index "${part} - 1")
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT GTEST_TOTAL_SHARDS=${parts} GTEST_SHARD_INDEX=${index})
      endif()
      if(labels)
        set_tests_properties(${name} PROPERTIES LABELS "${labels}")
      endif()
      if(cost GREATER 0)
        set_tests_properties(${name} PROPERTIES COST ${cost})
      endif()
      if("gl" IN_LIST labels AND TARGET glenarch_keep_modules)
        set(keep_modules ON)
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
          "LD_PRELOAD=${GLENARCH_SANITIZER_PRELOAD}"
          "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan-suppressions.txt")
      endif()
    endforeach()
  endforeach()
  if(batched)
    _glenarch_test_objects(${program}_objects "${ARG_LIBS}" ${batched})
    if(GLENARCH_UNITY_BUILD)
      set_target_properties(${program}_objects PROPERTIES UNITY_BUILD ON
                            UNITY_BUILD_BATCH_SIZE ${GLENARCH_TEST_UNITY_BATCH_SIZE})
      glenarch_unity_alone(${batched})
    endif()
    list(APPEND objects ${program}_objects)
  endif()
  if(objects)
    add_executable(${program})
    target_link_libraries(${program} PRIVATE ${objects} ${ARG_LIBS} test_support test_file_main GTest::gmock GTest::gtest)
    if(keep_modules)
      add_dependencies(${program} glenarch_keep_modules)
    endif()
  endif()
endfunction()
