# Shared build helpers. Every folder of engine/, apps/, bench/, fuzz/ and tests/ that holds a
# CMakeLists.txt is picked up on its own, so adding a module never touches a shared file.

set(ENG_ROOT "${CMAKE_SOURCE_DIR}")
set(ENG_CONTENT_DIR "${CMAKE_SOURCE_DIR}/content")

set(ENG_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter)
if(ENG_SANITIZE)
  set(ENG_SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${ENG_SAN_FLAGS} -O1)
  add_link_options(${ENG_SAN_FLAGS})
endif()

# Adds every direct child folder of DIR that has a CMakeLists.txt, in name order.
# -DENG_ONLY="core;physics" limits a build tree to those folders (handy while other
# folders are being written).
set(ENG_ONLY "" CACHE STRING "If set, only these module folders are added")
function(eng_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}/${dir}"
       "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(ENG_ONLY AND NOT child IN_LIST ENG_ONLY)
      continue()
    endif()
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt")
      add_subdirectory("${dir}/${child}")
    endif()
  endforeach()
endfunction()

# Applies the project's warnings and include root to one of our own targets.
function(eng_target_defaults target)
  target_compile_options(${target} PRIVATE ${ENG_WARNINGS})
  target_compile_definitions(${target} PRIVATE ENG_CONTENT_DIR="${ENG_CONTENT_DIR}")
endfunction()

# eng_add_module(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library of engine/ whose headers are included as "engine/<module>/X.h".
function(eng_add_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC "${ENG_ROOT}")
  target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  eng_target_defaults(${name})
endfunction()

# eng_add_test(NAME LABEL <unit|multipeer|e2e|screenshot> SOURCES ... [LIBS ...] [SERIAL])
# One GoogleTest program; each test case becomes a CTest test carrying the label. SERIAL
# runs each of its cases alone (for tests that load the machine on purpose, such as floods
# of datagrams, whose outcome would otherwise depend on what runs beside them).
function(eng_add_test name)
  cmake_parse_arguments(T "SERIAL" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE "${ENG_ROOT}")
  eng_target_defaults(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} RUN_SERIAL ${T_SERIAL})
endfunction()

# eng_add_bench(NAME SOURCES ... [LIBS ...]): a Google Benchmark program named bench_<NAME>.
function(eng_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${B_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  eng_target_defaults(bench_${name})
  set_target_properties(bench_${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  add_dependencies(benchmarks bench_${name})
endfunction()

# eng_add_fuzz(NAME SOURCES ... [LIBS ...] [CI_RUNS N]): a libFuzzer target fuzz_<NAME>.
# When tests are built, a short fixed run of it is registered as a unit test.
function(eng_add_fuzz name)
  cmake_parse_arguments(F "" "CI_RUNS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_CI_RUNS)
    set(F_CI_RUNS 20000)
  endif()
  add_executable(fuzz_${name} ${F_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  eng_target_defaults(fuzz_${name})
  if(ENG_BUILD_TESTS)
    add_test(NAME fuzz.${name} COMMAND fuzz_${name} -runs=${F_CI_RUNS} -seed=1 -max_len=4096)
    set_tests_properties(fuzz.${name} PROPERTIES LABELS unit TIMEOUT 300)
  endif()
endfunction()

find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
