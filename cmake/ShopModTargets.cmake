# Compiling the Qt headers again for every source was most of a cold build's time. Each kind
# of target (LOGIC: the logic libraries, WINDOWS: the widgets library and the program, TESTS:
# the test programs) shares one precompiled header: the first target of the kind compiles it,
# the later ones reuse it, which holds because targets of a kind compile with the same flags
# (a definition the header does not use may differ; one for a single source goes on that
# source). Unity builds combine a library's sources into batches.
option(SHOPMOD_PCH "Precompile the Qt and standard headers the sources share" ON)
option(SHOPMOD_UNITY "Compile a library's sources in batches (unity build)" ON)
set(SHOPMOD_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
# ccache skips sources that use a precompiled header unless told that the header's
# definitions and time macros may be ignored; it is told so here, beside what it is configured
# with, so every developer's cache keeps working without a setting of their own.
if(SHOPMOD_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "(^|/)ccache$")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} --get-config sloppiness
                  OUTPUT_VARIABLE _shopmod_sloppiness OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
  string(REPLACE " " "" _shopmod_sloppiness "${_shopmod_sloppiness}")
  string(REPLACE "," ";" _shopmod_sloppiness "${_shopmod_sloppiness}")
  list(APPEND _shopmod_sloppiness pch_defines time_macros)
  list(REMOVE_DUPLICATES _shopmod_sloppiness)
  list(REMOVE_ITEM _shopmod_sloppiness "")
  list(JOIN _shopmod_sloppiness "," _shopmod_sloppiness)
  # A normal variable: it shadows the cached launcher for the targets of this build only.
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=${_shopmod_sloppiness}
                                  ${CMAKE_CXX_COMPILER_LAUNCHER})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fpch-preprocess)
  endif()
endif()
# The headers are named, not written into a header of the project, so the generated header
# is the same text in every work tree and ccache can share the compiled one between them. Only
# system headers belong here: a project header would rebuild everything when it changes.
set(_shopmod_pch_LOGIC
    <algorithm> <array> <cmath> <functional> <memory> <optional> <vector> <QByteArray>
    <QCoreApplication> <QDate> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QHash>
    <QJsonArray> <QJsonDocument> <QJsonObject> <QList> <QRegularExpression> <QScopeGuard> <QSet>
    <QSqlDatabase> <QSqlError> <QSqlQuery> <QSqlRecord> <QString> <QStringList> <QUrl> <QVariant>)
set(_shopmod_pch_WINDOWS ${_shopmod_pch_LOGIC}
    <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGroupBox> <QHBoxLayout> <QLabel> <QLineEdit>
    <QMainWindow> <QMessageBox> <QPlainTextEdit> <QPushButton> <QTableView> <QVBoxLayout> <QWidget>)
# The printers of Qt values that every test source is compiled with come first.
set(_shopmod_pch_TESTS [["support/QtPrinters.h"]] ${_shopmod_pch_LOGIC}
    <QMap> <QProcess> <QTemporaryDir> <QTimer> <gmock/gmock.h> <gtest/gtest.h>)

function(shopmod_fast_build target kind)
  get_target_property(type ${target} TYPE)
  if(SHOPMOD_UNITY AND NOT type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                                               UNITY_BUILD_BATCH_SIZE ${SHOPMOD_UNITY_BATCH})
    # GCC takes a source included into a batch for a header and then warns about types of
    # its anonymous namespace inside its own classes, which is sound in a source.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  if(NOT SHOPMOD_PCH)
    return()
  endif()
  get_property(host GLOBAL PROPERTY SHOPMOD_PCH_HOST_${kind})
  if(host)
    target_precompile_headers(${target} REUSE_FROM ${host})
  else()
    target_precompile_headers(${target} PRIVATE ${_shopmod_pch_${kind}})
    set_property(GLOBAL PROPERTY SHOPMOD_PCH_HOST_${kind} ${target})
  endif()
endfunction()

# Each subsystem folder builds one logic library from the sources found in it (never from its
# ui/ folder); logic libraries may link Qt Core, Sql and Network only. A folder without
# sources yet becomes an interface library, so dependents link it all the same.
function(shopmod_logic_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;QT;LIBS;SUBDIRS" ${ARGN})
  # The area's folder and the sub-folders named in SUBDIRS (ui/ is a window library of its own).
  set(source_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(header_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(sub IN LISTS ARG_SUBDIRS)
    list(APPEND source_globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND header_globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.h)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${source_globs})
  file(GLOB headers CONFIGURE_DEPENDS ${header_globs})
  foreach(dep IN LISTS ARG_QT)
    if(NOT dep MATCHES "^(Core|Sql|Network)$")
      message(FATAL_ERROR "${name}: logic libraries may not link Qt ${dep}")
    endif()
  endforeach()
  list(TRANSFORM ARG_QT PREPEND "Qt6::")
  # Checked at the end of this folder, where targets imported only here are visible, and
  # again at the end of the configure step, for links added later from elsewhere.
  set_property(GLOBAL APPEND PROPERTY SHOPMOD_LOGIC_LIBRARIES ${name})
  # (Deferred arguments are expanded when the call runs, so the name is written in now.)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _shopmod_check_logic_library [[${name}]])")
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC Qt6::Core ${ARG_QT} ${ARG_DEPS} ${ARG_LIBS})
    shopmod_fast_build(${name} LOGIC)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE Qt6::Core ${ARG_QT} ${ARG_DEPS} ${ARG_LIBS})
  endif()
endfunction()

# The direct check above misses Widgets reached through another library (a dependency, an
# imported target, a later target_link_libraries). Walk what each logic library links,
# directly and through the libraries it links, and stop the configure step at the first
# window module found, naming the chain that leads there.
function(shopmod_check_logic_libraries)
  get_property(libraries GLOBAL PROPERTY SHOPMOD_LOGIC_LIBRARIES)
  foreach(library IN LISTS libraries)
    _shopmod_check_logic_library(${library})
  endforeach()
endfunction()

function(_shopmod_check_logic_library library)
  set(forbidden "^Qt6?::(Widgets|Gui)|(^|/)libQt6?(Widgets|Gui)[.]")
  set(queue ${library})
  set(seen "")
  string(MAKE_C_IDENTIFIER "${library}" id)
  set(chain_${id} ${library})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    string(MAKE_C_IDENTIFIER "${current}" id)
    if(current MATCHES "${forbidden}")
      string(REPLACE ";" " -> " chain "${chain_${id}}")
      message(FATAL_ERROR "${library}: logic libraries may not reach Qt Widgets or Gui (${chain})")
    endif()
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(real ${current} ALIASED_TARGET)
    if(real)
      set(links ${real})
    else()
      get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
      get_target_property(type ${current} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(own ${current} LINK_LIBRARIES)
        list(APPEND links ${own})
      endif()
    endif()
    foreach(link IN LISTS links)
      # Entries may be generator expressions ($<LINK_ONLY:x>, conditions) or markers of
      # the directory that linked them (::@...); take every name that can be a library.
      if(link MATCHES "NOTFOUND$|^::@")
        continue()
      endif()
      string(REGEX MATCHALL "[A-Za-z0-9_.+/-]+(::[A-Za-z0-9_.+-]+)?" names "${link}")
      foreach(name IN LISTS names)
        if(name IN_LIST seen OR NOT (TARGET ${name} OR name MATCHES "${forbidden}"))
          continue()
        endif()
        string(MAKE_C_IDENTIFIER "${name}" next)
        if(NOT DEFINED chain_${next})
          set(chain_${next} ${chain_${id}} ${name})
        endif()
        list(APPEND queue ${name})
      endforeach()
    endforeach()
  endwhile()
endfunction()

# Runs at the end of the directory that includes this file, when every target exists.
cmake_language(DEFER CALL shopmod_check_logic_libraries)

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
  # Failure messages print Qt values readably: the tests' precompiled header holds the printers.
  if(SHOPMOD_PCH)
    shopmod_fast_build(${name} TESTS)
  else()
    target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/QtPrinters.h)
  endif()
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
