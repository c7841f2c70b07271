# One library target per subsystem folder. Sources are collected from the folder
# (without its ui/ part, which forms the separate Qt target), so adding a file to a
# subsystem needs no edit here.
function(pelvor_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/ui/")
  # The variants of one kernel set (`*_plain.cpp`, `*_sse2.cpp`, ...) define the same names once
  # per instruction set, so each compiles on its own rather than in a unity batch.
  set(kernel_variants ${sources})
  list(FILTER kernel_variants INCLUDE REGEX "_(plain|sse[0-9]*|avx[0-9]*)\\.cpp$")
  set_source_files_properties(${kernel_variants} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
endfunction()

# The ThreadSanitizer tree runs only the tests that TSAN_TESTS selects, so it compiles only the
# test files defining such a test, and the files defining no test at all (shared fixtures).
# `patterns` are GoogleTest filter patterns ("Suite.*", "*Threads*"), matched against the
# "Suite.Name" of each TEST, TEST_F and TEST_P. A selected folder's test files are read at
# configure time, so an edit to one configures the tree again.
function(pelvor_sources_of_tests result sources patterns)
  set(regexes "")
  foreach(pattern ${patterns})
    string(REPLACE "." "\\." regex "${pattern}")
    string(REPLACE "*" ".*" regex "${regex}")
    string(REPLACE "?" "." regex "${regex}")
    list(APPEND regexes "^${regex}$")
  endforeach()
  set(selected "")
  foreach(source ${sources})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} text)
    string(REGEX MATCHALL "TEST(_F|_P)?\\([ \t\r\n]*[A-Za-z0-9_]+[ \t\r\n]*,[ \t\r\n]*[A-Za-z0-9_]+"
           tests "${text}")
    set(keep TRUE)
    if(tests)
      set(keep FALSE)
    endif()
    foreach(test ${tests})
      string(REGEX REPLACE "^TEST(_F|_P)?\\([ \t\r\n]*([A-Za-z0-9_]+)[ \t\r\n]*,[ \t\r\n]*" "\\2." test "${test}")
      foreach(regex ${regexes})
        if(test MATCHES "${regex}")
          set(keep TRUE)
        endif()
      endforeach()
    endforeach()
    if(keep)
      list(APPEND selected ${source})
    endif()
  endforeach()
  set(${result} ${selected} PARENT_SCOPE)
endfunction()

# A test executable that answers our tools' commands in its own process
# (tests/common/tools_in_process.h) links their command libraries and registers each tool's
# entry under the path of its definition (PELVOR_DVDTOOL, ...): tools/<tool>'s library
# `pelvor_<tool>_commands`, tests/common/<tool>_in_process.cpp.
function(pelvor_tools_in_process target)
  foreach(tool ${ARGN})
    target_link_libraries(${target} PRIVATE pelvor_${tool}_commands)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/${tool}_in_process.cpp)
  endforeach()
endfunction()

# The precompiled headers every test executable reuses: GoogleTest's and the common standard
# ones, and for the Qt test folders also Qt's widget headers. Each is parsed once per tree rather than once per
# executable. The compiler takes a precompiled header only where the definitions it tested
# are the same, so every test executable and the donor share one set (FFmpeg's users define
# `__STDC_CONSTANT_MACROS`).
function(pelvor_test_pch_donor donor)
  if(TARGET ${donor})
    return()
  endif()
  # An executable, as the compiler takes a header only with the code model it was made for.
  add_executable(${donor} ${PROJECT_SOURCE_DIR}/tests/common/pch_donor.cpp)
  target_link_libraries(${donor} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  pelvor_test_definitions(${donor})
  # With the standard headers most test files include, which a test batch otherwise parses
  # afresh: the test sources are not checked alone, so they lose nothing.
  target_precompile_headers(${donor} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <algorithm> <array>
    <atomic> <chrono> <cmath> <cstdint> <cstring> <filesystem> <fstream> <functional> <map>
    <memory> <mutex> <optional> <random> <set> <span> <sstream> <string> <thread> <vector>)
  if(donor STREQUAL "pelvor_qt_test_pch")
    # Neither <QTest> nor Qt's test module: that module gives each executable definitions of
    # its own folders, which <QTest> reads.
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    target_link_libraries(${donor} PRIVATE Qt6::Widgets)
    target_precompile_headers(${donor} PRIVATE <QtWidgets>)
  endif()
endfunction()

function(pelvor_test_definitions target)
  target_compile_definitions(${target} PRIVATE
    PELVOR_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    PELVOR_BINARY_DIR="${PROJECT_BINARY_DIR}"
    PELVOR_QT_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/common/qt_leaks.supp"
    __STDC_CONSTANT_MACROS)
  # The ASan tree builds the system's code at -O1 (Makefile), the test code at -O0: GoogleTest's
  # macros expand to much code that GCC optimises a quarter slower, and each test process
  # starts once per shard, where a tool starts hundreds of times.
  if(PELVOR_SANITIZE MATCHES "address")
    target_compile_options(${target} PRIVATE -O0)
  endif()
  # The sanitizers hunt faults in the system's code, which keeps every check. The test code's own
  # loads and stores go unchecked, and it leaves out the undefined-behaviour sanitizer (whose
  # null and alignment checks alone were a quarter of its compile time); its stack variables
  # keep their red zones and scopes, so the system's code overrunning a test's buffer, or
  # using it after its scope, is still caught (tests/common/sanitizer_reach_test.cpp).
  if(PELVOR_SANITIZE MATCHES "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE --param=asan-instrument-reads=0
                                             --param=asan-instrument-writes=0)
  elseif(PELVOR_SANITIZE MATCHES "address")
    target_compile_options(${target} PRIVATE "SHELL:-mllvm -asan-instrument-reads=0"
                                             "SHELL:-mllvm -asan-instrument-writes=0")
  endif()
  if(PELVOR_SANITIZE MATCHES "undefined")
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
  # A test unity batch builds a heap of several hundred MB in GCC; collecting its garbage from
  # 128 MB on took a fifth of a batch's compile time. A higher first threshold costs about
  # 120 MB more per compile and changes no code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE --param=ggc-min-expand=100
                                             --param=ggc-min-heapsize=524288)
  endif()
endfunction()

# One GoogleTest executable per folder under tests/, registered with ctest as a few shards
# (GoogleTest's own sharding): one process runs many tests, so the sanitizer start-up and the
# fixtures made once per process are paid a few times rather than once per test. A shard's
# output on failure names each failed test with its message; one test runs alone through the
# executable (`--gtest_filter=Suite.Name`). Shards are named `<executable>/<index>` and carry
# the executable's name as their label.
#   SHARDS n       shards of the executable (default 1): more for executables whose tests take
#                  long in all, so that the parallel run stays balanced.
#   ENVIRONMENT    one variable the tests run with ("QT_QPA_PLATFORM=offscreen").
#   TSAN           every test also runs under ThreadSanitizer (label `tsan`, built and run by
#                  `make test-tsan`); TSAN_TESTS "Suite.*" ... only the matching ones, which then
#                  form shards of their own (`<executable>/tsan/<index>`).
#   PCH            the precompiled-header donor to reuse (default `pelvor_gtest_pch`).
#   PROCESSORS n   processors each shard runs on (default 1; see below).
#   FIXTURES f     the tests (gtest filter) that make the fixtures several shards read, run
#                  before every shard as the entries `<executable>/fixtures/<index>` (ctest
#                  fixture setups), so that no shard carries their cost or waits for another
#                  making them; FIXTURE_SHARDS n of them (default 1), as they run side by side.
function(pelvor_add_test_folder name)
  cmake_parse_arguments(ARG "TSAN" "ENVIRONMENT;SHARDS;PCH;FIXTURES;FIXTURE_SHARDS;PROCESSORS"
                        "DEPENDS;TSAN_TESTS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(ARG_TSAN_TESTS AND PELVOR_SANITIZE STREQUAL "thread")
    pelvor_sources_of_tests(sources "${sources}" "${ARG_TSAN_TESTS}")
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  pelvor_test_definitions(${name})
  if(PELVOR_SANITIZE MATCHES "address")
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/children_skip_leak_scan.cpp)
  endif()
  # Test files compile in unity batches like the libraries: a test file keeps its helpers in
  # a namespace named after the file, so the fixtures of different files may share names.
  # Their batches hold 32 files: at -O0 a batch's time goes mostly to the inline code of
  # GoogleTest and the tree's headers, which it emits once however many tests use it (two
  # batches of 8 in one took a quarter less processor time, two of 16 a fifth less).
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE 32)
  if(NOT ARG_PCH)
    set(ARG_PCH pelvor_gtest_pch)
  endif()
  pelvor_test_pch_donor(${ARG_PCH})
  target_precompile_headers(${name} REUSE_FROM ${ARG_PCH})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(NOT ARG_PROCESSORS)
    set(ARG_PROCESSORS 1)
  endif()
  if(ARG_TSAN_TESTS)
    list(JOIN ARG_TSAN_TESTS ":" tsan_filter)
    pelvor_add_test_shards(${name} ${name} "-${tsan_filter}" ${ARG_SHARDS} "${name}"
                           "${ARG_ENVIRONMENT}" ${ARG_PROCESSORS} FIXTURES_REQUIRED ${name})
    pelvor_add_test_shards(${name}/tsan ${name} "${tsan_filter}" 1 "${name};tsan"
                           "${ARG_ENVIRONMENT}" ${ARG_PROCESSORS} FIXTURES_REQUIRED ${name})
  elseif(ARG_TSAN)
    pelvor_add_test_shards(${name} ${name} "*" ${ARG_SHARDS} "${name};tsan" "${ARG_ENVIRONMENT}"
                           ${ARG_PROCESSORS} FIXTURES_REQUIRED ${name})
  else()
    pelvor_add_test_shards(${name} ${name} "*" ${ARG_SHARDS} "${name}" "${ARG_ENVIRONMENT}"
                           ${ARG_PROCESSORS} FIXTURES_REQUIRED ${name})
  endif()
  if(ARG_TSAN OR ARG_TSAN_TESTS)
    set_property(GLOBAL APPEND PROPERTY PELVOR_TSAN_TEST_TARGETS ${name})
  endif()
  # The ThreadSanitizer tree builds only the threads' tests, which make their files themselves.
  if(ARG_FIXTURES AND NOT PELVOR_SANITIZE STREQUAL "thread")
    if(NOT ARG_FIXTURE_SHARDS)
      set(ARG_FIXTURE_SHARDS 1)
    endif()
    pelvor_add_test_shards(${name}/fixtures ${name} "${ARG_FIXTURES}" ${ARG_FIXTURE_SHARDS}
                           "${name}" "${ARG_ENVIRONMENT}" ${ARG_PROCESSORS} FIXTURES_SETUP ${name})
  endif()
endfunction()

# ctest entries `<prefix>/0` .. `<prefix>/<shards - 1>` running the tests of `executable` that
# `filter` selects. Several shards are started first (COST), as they belong to the executables
# whose tests take longest. The further arguments are ctest properties of every shard (the
# fixture setups they make or need).
#
# Outside the ThreadSanitizer tree each shard runs on `processors` of its own
# (scripts/run-on-own-processors.sh), and so do the tools and peers it starts, which size their
# thread pools by them: on a loaded machine more threads only add their own overhead. A folder
# whose tests need several processors at once says how many (PROCESSORS).
function(pelvor_add_test_shards prefix executable filter shards labels environment processors)
  math(EXPR last "${shards} - 1")
  set(command ${executable})
  if(NOT PELVOR_SANITIZE STREQUAL "thread")
    set(command ${PROJECT_SOURCE_DIR}/scripts/run-on-own-processors.sh
                ${CMAKE_BINARY_DIR}/processor-locks ${processors} $<TARGET_FILE:${executable}>)
  endif()
  if(PELVOR_SANITIZE MATCHES "address")
    # Freed memory waits in a quarantine of 16 MB rather than 256 before it is reused: every
    # block freed while the quarantine fills is replaced by fresh memory, page by page (twice:
    # the page and its shadow), and on this kind of machine page faults are what processes
    # side by side wait on. A tool converting a DVD title to PCM takes 11,700 page faults
    # instead of 29,000 at 64 MB; a use after free is still caught while the block waits,
    # which is the next 16 MB freed (two dozen full pictures).
    list(APPEND environment ASAN_OPTIONS=quarantine_size_mb=16)
  endif()
  # The peers' C library allocates in huge pages where the kernel grants them on request:
  # ffmpeg decoding three seconds of 1080p otherwise takes 38,000 page faults (8,900 with
  # them, and 40 % less time), and page faults are what many processes side by side wait on.
  list(APPEND environment GLIBC_TUNABLES=glibc.malloc.hugetlb=1)
  foreach(index RANGE ${last})
    add_test(NAME ${prefix}/${index}
             COMMAND ${command} --gtest_brief=1 "--gtest_filter=${filter}")
    set(shard_environment GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${index} ${environment})
    set_tests_properties(${prefix}/${index} PROPERTIES
      LABELS "${labels}" COST ${shards} PROCESSORS ${processors}
      ENVIRONMENT "${shard_environment}" ${ARGN})
  endforeach()
endfunction()

# A test folder of Qt windows and controls: the tests run on the offscreen platform with the
# shared Qt test application (DejaVu Sans), and LeakSanitizer ignores what Qt's and
# fontconfig's own libraries keep.
function(pelvor_add_qt_test_folder name)
  pelvor_add_test_folder(${name} ${ARGN} ENVIRONMENT QT_QPA_PLATFORM=offscreen
                         PCH pelvor_qt_test_pch)
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/qt_test_application.cpp)
  find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
  target_link_libraries(${name} PRIVATE Qt6::Test Qt6::Widgets)
endfunction()
