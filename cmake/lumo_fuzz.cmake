# Fuzz targets: fuzz/ is a project of its own built with clang (libFuzzer needs clang's coverage),
# as one step of this build. Each target then runs for a few seconds as a test, from its seed
# corpus (fuzz/corpus/<target>, made from the tests' fixtures) and what it found before
# (<build>/fuzz-corpus/<target>); a crash, a leak or undefined behaviour fails the test.
find_program(LUMO_CLANGXX clang++)
find_program(LUMO_CLANG clang)
set(LUMO_FUZZ_SECONDS 4 CACHE STRING "Seconds each fuzz target runs as a test")

if(LUMO_TESTS AND LUMO_CLANGXX AND LUMO_CLANG AND NOT "fuzz" IN_LIST LUMO_SKIP_DIRS)
  include(ExternalProject)
  set(fuzz_build ${CMAKE_BINARY_DIR}/fuzz)
  ExternalProject_Add(lumo_fuzz
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
    BINARY_DIR ${fuzz_build}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${LUMO_CLANGXX} -DCMAKE_C_COMPILER=${LUMO_CLANG}
               -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
  foreach(target page_message lrc wav effect_catalogue transport_receive)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-corpus/${target})
    add_test(NAME fuzz_${target}
             COMMAND ${fuzz_build}/${target}_fuzz -max_total_time=${LUMO_FUZZ_SECONDS}
                     -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                     ${CMAKE_BINARY_DIR}/fuzz-corpus/${target}
                     ${CMAKE_SOURCE_DIR}/fuzz/corpus/${target})
    set_tests_properties(fuzz_${target} PROPERTIES TIMEOUT 120 LABELS fuzz)
  endforeach()
endif()
