# qv_module(<target> [DEPS dep...] [TEST_DEPS dep...] [LOCKED_TESTS <gtest filter> <resource>]
#           [RENAME_FLAGS_REFUSED_TESTS <gtest filter>] [LINKS_REFUSED_TESTS <gtest filter>])
#
# One static library per folder: every *.cpp of the folder except *_test.cpp,
# *_fuzz.cpp and *_main.cpp. Tests beside the code (*_test.cpp) become one test
# executable <target>_tests, discovered by CTest and run on the offscreen Qt
# platform. Sources are globbed so that new files need no edit here.
# LOCKED_TESTS: the tests matching the GoogleTest filter (for example
# "Formularlauf.*") hold the CTest RESOURCE_LOCK <resource>, so that no two
# of them (from any module naming the same resource) run side by side under
# ctest -j; the module's other tests run in parallel as usual.
# RENAME_FLAGS_REFUSED_TESTS: the tests matching the filter run a second time
# (prefix "RenameFlagsRefused.") as on a file server (NFS, SMB, FUSE) that
# refuses renameat2's RENAME_NOREPLACE and RENAME_EXCHANGE: the test main and
# the helper programs inject the refusal when QV_TEST_REFUSE_RENAME_FLAGS is set.
# LINKS_REFUSED_TESTS: the tests matching the filter run once more (prefix
# "LinksRefused.") as on a mount that refuses both the rename flags and hard
# links (QV_TEST_REFUSE_HARD_LINKS set as well): a rename that replaces
# nothing goes through an empty reservation there. They run a third time
# (prefix "OnFuse.") with their folders on a real FUSE mount, where one is
# given (QV_FUSE_DIR), and are skipped where none is.
function(qv_module target)
  cmake_parse_arguments(QM "" "" "DEPS;TEST_DEPS;LOCKED_TESTS;RENAME_FLAGS_REFUSED_TESTS;LINKS_REFUSED_TESTS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "(_test|_fuzz|_main)\\.cpp$")
  file(GLOB qrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${target} STATIC ${srcs} ${qrcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${QM_DEPS})

  if(QV_BUILD_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    if(tests)
      add_executable(${target}_tests ${tests})
      target_link_libraries(${target}_tests PRIVATE ${target} ${QM_TEST_DEPS} qv_testsupport)
      target_compile_definitions(${target}_tests PRIVATE
        QV_TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata"
        QV_BINARY_DIR="${PROJECT_BINARY_DIR}")
      if(QM_LOCKED_TESTS)
        list(LENGTH QM_LOCKED_TESTS n)
        if(NOT n EQUAL 2)
          message(FATAL_ERROR "qv_module(${target}): LOCKED_TESTS takes a test filter and a resource name")
        endif()
        list(GET QM_LOCKED_TESTS 0 locked_filter)
        list(GET QM_LOCKED_TESTS 1 locked_resource)
        gtest_discover_tests(${target}_tests
          DISCOVERY_MODE PRE_TEST
          DISCOVERY_TIMEOUT 60
          TEST_FILTER "-${locked_filter}"
          PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
        gtest_discover_tests(${target}_tests
          DISCOVERY_MODE PRE_TEST
          DISCOVERY_TIMEOUT 60
          TEST_FILTER "${locked_filter}"
          PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" RESOURCE_LOCK "${locked_resource}")
      else()
        gtest_discover_tests(${target}_tests
          DISCOVERY_MODE PRE_TEST
          DISCOVERY_TIMEOUT 60
          PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
      endif()
      if(QM_RENAME_FLAGS_REFUSED_TESTS)
        gtest_discover_tests(${target}_tests
          DISCOVERY_MODE PRE_TEST
          DISCOVERY_TIMEOUT 60
          TEST_PREFIX "RenameFlagsRefused."
          TEST_FILTER "${QM_RENAME_FLAGS_REFUSED_TESTS}"
          PROPERTIES ENVIRONMENT "QV_TEST_VARIANT=rename-flags-refused")
      endif()
      if(QM_LINKS_REFUSED_TESTS)
        gtest_discover_tests(${target}_tests
          DISCOVERY_MODE PRE_TEST
          DISCOVERY_TIMEOUT 60
          TEST_PREFIX "LinksRefused."
          TEST_FILTER "${QM_LINKS_REFUSED_TESTS}"
          PROPERTIES ENVIRONMENT "QV_TEST_VARIANT=links-refused")
        # The same tests once more with their folders on a real FUSE mount
        # (QV_FUSE_DIR, which scripts/test makes with bindfs where it can);
        # skipped where there is none.
        gtest_discover_tests(${target}_tests
          DISCOVERY_MODE PRE_TEST
          DISCOVERY_TIMEOUT 60
          TEST_PREFIX "OnFuse."
          TEST_FILTER "${QM_LINKS_REFUSED_TESTS}"
          PROPERTIES ENVIRONMENT "QV_TEST_VARIANT=on-fuse")
      endif()
    endif()
  endif()
endfunction()

# qv_test_helper(<module target> <helper target> <source> <define>)
#
# A small program that the module's tests start as a second process; the
# tests find it through the compile definition <define>.
function(qv_test_helper module helper source define)
  add_executable(${helper} ${source})
  target_link_libraries(${helper} PRIVATE ${module})
  if(TARGET ${module}_tests)
    add_dependencies(${module}_tests ${helper})
    target_compile_definitions(${module}_tests PRIVATE ${define}="$<TARGET_FILE:${helper}>")
  endif()
endfunction()

# qv_fuzz(<name> <library>): the fuzz target <name>.cpp of this folder with
# libFuzzer, linked to the library (clang only, with QV_BUILD_FUZZ).
function(qv_fuzz name library)
  if(QV_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    target_link_libraries(${name} PRIVATE ${library})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()
