# Small helpers so that each folder's CMakeLists.txt stays a few lines long.
# Sources are gathered per folder; adding a file needs no edit here.

# A platform layer: one shared library per folder. These replace the system's own
# run-time libraries, so their state (object registry, current error, settings
# store, test answers) is one per process, as it was on the original platform.
function(lumori_platform_layer name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(lumori_${name} SHARED ${srcs})
  set_target_properties(lumori_${name} PROPERTIES CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
  target_link_libraries(lumori_${name} PUBLIC ${A_DEPS})
endfunction()

# A static source set (PIC) gathered from a folder; linked into each library that uses it.
function(lumori_source_set name)
  cmake_parse_arguments(A "" "" "DEPS;DIRS" ${ARGN})
  set(srcs)
  if(NOT A_DIRS)
    set(A_DIRS .)
  endif()
  foreach(d ${A_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h)
    list(APPEND srcs ${s})
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# One test program per tests/ folder; each test case runs as its own process with
# its own temporary configuration, data and temp folders (see tests/common/test_main.cpp).
# COST: how long the program's cases take, for ctest to start the longest first when it
# has no times of an earlier run (a fresh build).
function(lumori_test name)
  cmake_parse_arguments(A "" "COST" "LIBS;SOURCES" ${ARGN})
  if(NOT A_COST)
    set(A_COST 0)
  endif()
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE lumori_testmain ${A_LIBS} GTest::gtest GTest::gmock)
  # PROPERTIES reaches the tests as one flat list, so a list value would keep only its
  # first entry (and push the rest into the next properties): each environment entry
  # goes as its own ENVIRONMENT, which ctest adds to the test's environment.
  # LUMORI_TEST_FIXTURES: the fixture files' folder (testsupport::fixturePath).
  # The limits are what a sanitizer build on a machine loaded several times over needs
  # (a test's child programs get testsupport::ChildProgramAllowanceMs of the 600 s);
  # they catch a hang, not slowness, which bench/ measures.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT "LUMORI_TEST_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures"
               TIMEOUT 600 COST ${A_COST})
endfunction()

# With LUMORI_PCH, the Qt headers are precompiled once for each library and program of
# four sources or more in dir and the folders below it: a build without a compiler cache
# (scripts/test) parses them once a target rather than once a source. Not the test
# programs, whose sources spend their time elsewhere; not with a compiler cache either:
# ccache does not keep what is compiled with a precompiled header unless its settings let
# it.
function(lumori_precompile_headers dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$" OR t MATCHES "^test_")
      continue()
    endif()
    get_target_property(srcs ${t} SOURCES)
    list(FILTER srcs INCLUDE REGEX "\\.cpp$")
    list(LENGTH srcs n)
    if(n GREATER_EQUAL 4)
      target_precompile_headers(${t} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/Qt.h)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    lumori_precompile_headers(${d})
  endforeach()
endfunction()
