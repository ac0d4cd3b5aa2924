# How the project's own code is compiled: unity batches, precompiled headers, debug information,
# the compiler cache, and the folders mapped out of what the compiler writes. Included by the top
# CMakeLists.txt before any target, for the native and the Windows build alike.

# Unity builds: each target's sources compiled a batch at a time, so that the Qt, Boost and
# standard headers are read once per batch rather than once per file. A file that cannot share
# a batch is named in its folder's CMakeLists.txt with SKIP_UNITY_BUILD_INCLUSION.
option(BENCHLY_UNITY_BUILD "Compile each target's sources in batches" ON)
set(CMAKE_UNITY_BUILD ${BENCHLY_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
if(BENCHLY_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC takes a batch's sources after the first for headers, and warns of every type of theirs
  # that uses one from their anonymous namespace (a test's fixture, a coroutine's frame).
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()
option(BENCHLY_PRECOMPILED_HEADERS "Precompile the Qt, Boost and standard headers" ON)

# Debug information only where someone reads it: "lines" (the default) gives the programs and
# libraries line tables, enough to resolve a crash report's addresses to functions and lines with
# addr2line in the build folder, and the test programs none; "full" and "none" apply to all. The
# sanitizer and fuzz builds keep full information for their reports. The packages are stripped
# either way.
set(BENCHLY_DEBUG_INFO lines CACHE STRING "Debug information in RelWithDebInfo: lines, full or none")
set_property(CACHE BENCHLY_DEBUG_INFO PROPERTY STRINGS lines full none)
if(BENCHLY_SANITIZE OR BENCHLY_FUZZ)
  set(BENCHLY_DEBUG_INFO full)
endif()
if(NOT BENCHLY_DEBUG_INFO STREQUAL "full")
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-g( |$)" " " CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
endif()
if(BENCHLY_DEBUG_INFO STREQUAL "lines")
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()

# benchly_without_line_tables(): the targets of the calling folder and its subfolders get no debug
# information from the "lines" setting (the test programs and the benchmarks).
macro(benchly_without_line_tables)
  get_directory_property(benchly_options COMPILE_OPTIONS)
  list(REMOVE_ITEM benchly_options $<$<CONFIG:RelWithDebInfo>:-g1>)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${benchly_options}")
endmacro()

# Neither the source folder nor the build folder ends up in objects, debug information or
# precompiled headers: two builds of one commit in different folders give the same programs. The
# build folder's mapping comes last, so that it wins where the build folder lies inside the
# sources.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)

# The compiler cache. With precompiled headers it has to trust that the header's macros and time
# macros are the same as the cached ones (they are: the header is made from the same sources),
# and that a header written during the build (the precompiled one, moc's) is complete when read.
# GCC's -fpch-preprocess lets it preprocess a source that uses a precompiled header.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(benchly_launcher ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${benchly_launcher})
  set(CMAKE_C_COMPILER_LAUNCHER ${benchly_launcher})
  if(BENCHLY_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fpch-preprocess)
  elseif(BENCHLY_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Clang writes the header's time into the precompiled header unless told not to.
    add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
  endif()
endif()

# The standard headers that most of the project's files include.
set(BENCHLY_PCH_STD <algorithm> <chrono> <functional> <map> <memory> <optional> <stdexcept> <string>
    <utility> <vector>)
# Qt Core and Network, QCoro's tasks and JSON: what the application's core includes most.
set(BENCHLY_PCH_CORE ${BENCHLY_PCH_STD} <QCoreApplication> <QDateTime> <QHash> <QList> <QObject>
    <QString> <QStringList> <QTimer> <QUrl> <QNetworkReply> <qcoro/qcorotask.h> <nlohmann/json.hpp>)
# Qt Gui and Widgets over those: the screens, the widgets, the platform services, the tests.
set(BENCHLY_PCH_WIDGETS ${BENCHLY_PCH_CORE} <QColor> <QDialog> <QHBoxLayout> <QLabel> <QLineEdit>
    <QPainter> <QPointer> <QPushButton> <QToolButton> <QVBoxLayout> <QWidget>)

# benchly_precompile(TARGET HEADERS...): TARGET precompiles HEADERS (when precompiled headers
# are on).
function(benchly_precompile target)
  if(BENCHLY_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# benchly_precompile_reuse(TARGET OWNER): TARGET uses OWNER's precompiled header; both must be
# compiled with the same options and macros (a mismatch is a -Winvalid-pch warning, and GCC
# reads the headers themselves instead).
function(benchly_precompile_reuse target owner)
  if(BENCHLY_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()
