# Helpers shared by the CMakeLists of the rooms.

# tarvel_module_room(NAME DIR): an object library of one room of the module,
# compiled position-independent with hidden symbols; its sources are every
# .cpp file in DIR. The room sees the platform headers and the module's own.
function(tarvel_module_room name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    # A room that has no code yet still yields an (empty) object library.
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty_room.cpp)
  endif()
  add_library(${name} OBJECT ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/host/include)
  target_link_libraries(${name} PUBLIC tarvel_platform)
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${name} PRIVATE TARVEL_BUILDING_MODULE)
endfunction()

# tarvel_test(NAME SOURCES... LIBS... [LABELS...]): one GoogleTest binary,
# registered test by test with CTest.
function(tarvel_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tarvel_test_support GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  # The two trees, compiled in: the test properties below carry no lists (in PRE_TEST
  # discovery every list item after the first becomes a property name of its own, so only
  # TARVEL_BUILD_DIR reaches the environment, and only the first label counts).
  target_compile_definitions(${name} PRIVATE TARVEL_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             TARVEL_TEST_BUILD_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABELS}"
               ENVIRONMENT "TARVEL_BUILD_DIR=${CMAKE_BINARY_DIR};TARVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
