# Build speed without changing what is built: precompiled headers for the toolkit, JSON and
# standard headers (parsing them took about 15 s of a GUI test's 24 s on gcc 12), and compile
# commands free of absolute paths of the tree, so that a compiler cache set up by
# scripts/build.sh serves a fresh clone in another folder.

# libvips comes first: GLib's headers use "signals" as a name, which Qt defines as a keyword.
set(TESSORY_PCH_CORE
  <vips/vips8>
  <algorithm> <array> <atomic> <cmath> <cstdint> <filesystem> <functional> <map> <memory>
  <mutex> <optional> <stdexcept> <string> <system_error> <thread> <utility> <vector>
  <nlohmann/json.hpp>
  <QByteArray> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QImage> <QString> <QStringList>)
set(TESSORY_PCH_UI ${TESSORY_PCH_CORE}
  <QApplication> <QComboBox> <QDialog> <QEvent> <QFont> <QFontMetrics> <QFrame> <QHBoxLayout>
  <QLabel> <QLineEdit> <QMainWindow> <QMouseEvent> <QPainter> <QPushButton> <QScrollArea>
  <QScrollBar> <QStyle> <QTimer> <QVBoxLayout> <QWheelEvent> <QWidget>)
set(TESSORY_PCH_TEST_EXTRA <gtest/gtest.h> <gmock/gmock.h> <QTest>)

option(TESSORY_PCH "Precompile the common headers" ON)
function(tessory_precompile target)
  if(TESSORY_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# The build tree's own paths, in one generated file.
configure_file("${CMAKE_SOURCE_DIR}/cmake/build_info.cpp.in" "${CMAKE_BINARY_DIR}/generated/build_info.cpp" @ONLY)
add_library(tessory_build_info STATIC "${CMAKE_BINARY_DIR}/generated/build_info.cpp" base/build_info.h)
target_include_directories(tessory_build_info PUBLIC ${CMAKE_SOURCE_DIR})

# Qt Test without the two definitions its package adds to every user (the build and source
# folders, for QFINDTESTDATA and QTEST_MAIN, neither of which we use): they would put the
# tree's path into every test's compile command.
add_library(tessory_qt_test INTERFACE)
target_link_libraries(tessory_qt_test INTERFACE "$<TARGET_FILE:Qt6::Test>" Qt6::Core Qt6::Gui)
target_include_directories(tessory_qt_test SYSTEM INTERFACE "$<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>")
target_compile_definitions(tessory_qt_test INTERFACE QT_TESTLIB_LIB)

# Compiles `target`'s test sources in batches of `batch` files: their toolkit and
# test-framework templates are then instantiated once a batch rather than once a file.
# CMake's own unity build includes each file by its absolute path, which would make every
# batch new to the compiler cache in a clone elsewhere; these batches name the files
# relative to the target's source folder, which is on its include path.
function(tessory_batch_sources target batch)
  get_target_property(sources ${target} SOURCES)
  set(batched "")
  foreach(src ${sources})
    if(src MATCHES "\\.cpp$" AND NOT src MATCHES "_main\\.cpp$")
      list(APPEND batched ${src})
    endif()
  endforeach()
  list(LENGTH batched n)
  set(index 0)
  set(part 0)
  set(content "")
  foreach(src ${batched})
    get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(RELATIVE_PATH rel "${CMAKE_CURRENT_SOURCE_DIR}" "${abs}")
    string(APPEND content "#include \"${rel}\"\n")
    set_source_files_properties(${src} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR index "${index} + 1")
    math(EXPR left "${index} % ${batch}")
    if(left EQUAL 0 OR index EQUAL n)
      set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches/batch_${part}.cpp")
      file(CONFIGURE OUTPUT "${out}" CONTENT "${content}" @ONLY)
      target_sources(${target} PRIVATE "${out}")
      math(EXPR part "${part} + 1")
      set(content "")
    endif()
  endforeach()
endfunction()

# `target` compiles with the precompiled header of `from`, whose compile definitions and
# flags it shares.
function(tessory_precompile_as target from)
  if(TESSORY_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()

# For each library, an executable that links all of it against only what the library
# itself names: a call into a higher floor is then an undefined reference.
option(TESSORY_FLOOR_CHECK "Link each floor's library on its own" ON)
function(tessory_floor_check)
  if(NOT TESSORY_FLOOR_CHECK)
    return()
  endif()
  foreach(lib ${ARGN})
    add_executable(floor_check_${lib} "${CMAKE_SOURCE_DIR}/cmake/floor_check.cpp")
    set_target_properties(floor_check_${lib} PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/floor_check")
    target_link_libraries(floor_check_${lib} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
endfunction()
