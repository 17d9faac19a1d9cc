# tq_library(<folder> DEPENDS <libs...>): the library tq_<folder> from <folder>/src/*.cpp with public
# headers in <folder>/include, and, when tests are on, one test program tq_<folder>_tests from
# <folder>/tests/*.cpp. Sources are globbed so that parallel work on a subsystem does not collide
# in one list. With QT, the test program runs its tests inside a QApplication (testing/qt_main.cpp)
# and has QtTest at hand.
function(tq_library name)
  cmake_parse_arguments(ARG "QT" "" "DEPENDS;TEST_DEPENDS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(tq_${name} STATIC ${srcs})
  add_library(tq::${name} ALIAS tq_${name})
  target_include_directories(tq_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                        PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(tq_${name} PUBLIC ${ARG_DEPENDS})
  if(TQ_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tests)
      set(test_main ${PROJECT_SOURCE_DIR}/testing/main.cpp)
      if(ARG_QT)
        set(test_main ${PROJECT_SOURCE_DIR}/testing/qt_main.cpp)
      endif()
      add_executable(tq_${name}_tests ${tests} ${test_main})
      target_include_directories(tq_${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                          ${CMAKE_CURRENT_SOURCE_DIR}/tests)
      target_link_libraries(tq_${name}_tests PRIVATE tq_${name} ${ARG_TEST_DEPENDS} GTest::gtest GTest::gmock)
      if(ARG_QT)
        target_link_libraries(tq_${name}_tests PRIVATE Qt6::Widgets Qt6::Test)
      endif()
      gtest_discover_tests(tq_${name}_tests DISCOVERY_TIMEOUT 60
                           PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
  endif()
endfunction()

# tq_link_built_libraries(<target>): links every subsystem library built so far and the test
# support (benchmarks and fuzz targets reach across the layers).
function(tq_link_built_libraries target)
  foreach(lib tq_base tq_lang tq_model tq_translate tq_project tq_platform tq_outside tq_tqlc tq_pascal tq_gen tq_testing
              tq_testing_lang tq_testing_translate tq_testing_v3 tq_testing_model)
    if(TARGET ${lib})
      target_link_libraries(${target} PRIVATE ${lib})
    endif()
  endforeach()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/stage.cmake)
