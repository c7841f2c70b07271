# One library target per subsystem folder. Sources are collected from the folder
# (without its ui/ part, which forms the separate Qt target), so adding a file to a
# subsystem needs no edit here.
function(pelvor_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/ui/")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
endfunction()

# One GoogleTest executable per folder under tests/. Every test carries the executable's
# name as its ctest label. ENVIRONMENT: one variable the tests run with
# ("QT_QPA_PLATFORM=offscreen"). Tests that exercise threads also carry the label `tsan`,
# which `make test-tsan` builds and runs under ThreadSanitizer: TSAN labels every test of the
# executable, TSAN_TESTS only those matching the given GoogleTest patterns ("Suite.*").
function(pelvor_add_test_folder name)
  cmake_parse_arguments(ARG "TSAN" "ENVIRONMENT" "DEPENDS;TSAN_TESTS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    PELVOR_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    PELVOR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(properties LABELS ${name})
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT ${ARG_ENVIRONMENT})
  endif()
  if(ARG_TSAN_TESTS)
    list(JOIN ARG_TSAN_TESTS ":" tsan_filter)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${tsan_filter}"
                         PROPERTIES ${properties})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${tsan_filter}"
                         TEST_LIST ${name}_tsan_tests PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_tsan_tests
                         PROPERTIES ${properties})
  endif()
  if(ARG_TSAN OR ARG_TSAN_TESTS)
    # A test's properties can carry only one label through gtest_discover_tests, so the
    # second is added by a script that ctest reads after the discovered tests.
    set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_tsan_labels.cmake)
    file(WRITE ${label_script}
         "foreach(test IN LISTS ${name}_tsan_tests)\n"
         "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${name};tsan\")\n"
         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
    set_property(GLOBAL APPEND PROPERTY PELVOR_TSAN_TEST_TARGETS ${name})
  endif()
endfunction()

# A test folder of Qt windows and controls: the tests run on the offscreen platform with the
# shared Qt test application (DejaVu Sans), and LeakSanitizer ignores what Qt's and
# fontconfig's own libraries keep.
function(pelvor_add_qt_test_folder name)
  pelvor_add_test_folder(${name} ${ARGN} ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/qt_test_application.cpp)
  target_compile_definitions(${name} PRIVATE
    PELVOR_QT_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/common/qt_leaks.supp")
  find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
  target_link_libraries(${name} PRIVATE Qt6::Test Qt6::Widgets)
endfunction()
