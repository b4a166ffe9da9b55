# Each subsystem folder builds one logic library from the sources found in it (never from its
# ui/ folder); logic libraries may link Qt Core, Sql and Network only. A folder without
# sources yet becomes an interface library, so dependents link it all the same.
function(shopmod_logic_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;QT;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(dep IN LISTS ARG_QT)
    if(NOT dep MATCHES "^(Core|Sql|Network)$")
      message(FATAL_ERROR "${name}: logic libraries may not link Qt ${dep}")
    endif()
  endforeach()
  list(TRANSFORM ARG_QT PREPEND "Qt6::")
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC Qt6::Core ${ARG_QT} ${ARG_DEPS} ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE Qt6::Core ${ARG_QT} ${ARG_DEPS} ${ARG_LIBS})
  endif()
endfunction()

# One GoogleTest executable run by CTest as one test. FIXTURES names CTest fixtures the test
# needs (the servers fixture starts MariaDB, PHP and FTP once for all tests that require it).
# QT_MAIN runs the tests inside a QCoreApplication (network, timers, event loops), GUI_MAIN
# inside a QApplication for window tests (offscreen).
function(shopmod_test name)
  cmake_parse_arguments(ARG "QT_MAIN;GUI_MAIN" "" "SOURCES;LIBS;FIXTURES;LABELS" ${ARGN})
  if(ARG_GUI_MAIN)
    set(main_source ${PROJECT_SOURCE_DIR}/tests/support/QtGuiTestMain.cpp)
    set(main_lib Qt6::Widgets)
  elseif(ARG_QT_MAIN)
    set(main_source ${PROJECT_SOURCE_DIR}/tests/support/QtTestMain.cpp)
    set(main_lib "")
  else()
    set(main_source "")
    set(main_lib GTest::gtest_main)
  endif()
  add_executable(${name} ${ARG_SOURCES} ${main_source})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest ${main_lib} GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Failure messages print Qt values readably.
  target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/QtPrinters.h)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SHOPMOD_TEST_SERVERS_ENV=${PROJECT_BINARY_DIR}/test-servers/env;SHOPMOD_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARG_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt, so that areas can be
# added without editing a shared list.
function(shopmod_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
