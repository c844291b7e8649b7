# Shared build settings and helpers for every target of the suite.

set(SUITE_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)
# UBSan's vptr check compares type information by identity; across Qt's shared libraries and
# plugins (built with hidden visibility) one class can have two copies of it, and the check then
# reports sound casts. Every other check of UBSan stays on and ends the test at the first report.
if(SUITE_SANITIZE)
  set(SUITE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize=vptr
                            -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${SUITE_SANITIZER_FLAGS})
  add_link_options(${SUITE_SANITIZER_FLAGS})
endif()
if(SUITE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SUITE_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  # Every library carries the fuzzer's coverage hooks; only the fuzz targets link its main.
  set(SUITE_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr
                       -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${SUITE_FUZZ_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

# The test programs link the same large static libraries many times over; lld links them several
# times faster than the default linker, which matters most on a small build machine.
find_program(SUITE_LLD ld.lld)
if(SUITE_LLD AND NOT SUITE_DEFAULT_LINKER)
  add_link_options(-fuse-ld=lld)
endif()

# Precompiled headers. GCC 12 relocates a precompiled header at every use, and the one of Qt's
# Core, Gui and Widgets is about 370 MB under the sanitizers: loading it cost about 10 s of CPU
# for an empty source, more than most sources take to parse the Qt headers they include, so GCC
# builds without one by default. Clang loads its precompiled headers lazily and keeps them, per
# target with several sources. SUITE_PCH=ON brings GCC's shared one back (one header, built once
# by suite_pch, serving every static library and program; GCC uses it only when built with the
# same code-generation options and macros, so the two macros some packages add are set for every
# target, and -Winvalid-pch reports a header it cannot use).
set(SUITE_PCH_HEADERS <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets>)
set(SUITE_PCH_MIN_SOURCES 3)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  option(SUITE_PCH "Precompile the Qt headers" OFF)
else()
  option(SUITE_PCH "Precompile the Qt headers" ON)
endif()
set(SUITE_SHARED_PCH OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_definitions(_LARGEFILE64_SOURCE _REENTRANT)
endif()
if(SUITE_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(SUITE_SHARED_PCH ON)
  set(_pch_source ${PROJECT_BINARY_DIR}/suite_pch.cpp)
  file(CONFIGURE OUTPUT ${_pch_source} CONTENT "// The precompiled header's own unit.\n")
  add_library(suite_pch STATIC ${_pch_source})
  set_target_properties(suite_pch PROPERTIES AUTOMOC OFF)
  target_compile_options(suite_pch PRIVATE ${SUITE_WARNINGS})
  target_link_libraries(suite_pch PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets)
  target_precompile_headers(suite_pch PRIVATE ${SUITE_PCH_HEADERS})
endif()

function(suite_configure_target target)
  target_compile_options(${target} PRIVATE ${SUITE_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  # The file AUTOMOC gathers a target's moc output in is empty for most targets (their sources
  # include their own moc files); with the precompiled header it would still cost as much as a
  # source of its own, about 18 seconds of compiler time each under the sanitizers.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  if(NOT SUITE_PCH)
    return()
  endif()
  if(SUITE_SHARED_PCH)
    if(_type STREQUAL "STATIC_LIBRARY" OR _type STREQUAL "EXECUTABLE")
      target_precompile_headers(${target} REUSE_FROM suite_pch)
    endif()
    return()
  endif()
  get_target_property(_sources ${target} SOURCES)
  list(FILTER _sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH _sources _count)
  if(_count GREATER_EQUAL SUITE_PCH_MIN_SOURCES)
    target_precompile_headers(${target} PRIVATE ${SUITE_PCH_HEADERS})
  endif()
endfunction()

# suite_add_library(<name> SOURCES ... [LIBS ...]) - a static library of one source folder.
function(suite_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  suite_configure_target(${name})
  target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets ${ARG_LIBS})
endfunction()

# suite_add_executable(<name> SOURCES ... [LIBS ...]) - one of the programs.
function(suite_add_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  suite_configure_target(${name})
  target_link_libraries(${name} PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets ${ARG_LIBS})
endfunction()

# suite_add_test(<name> SOURCES ... [LIBS ...] [LABEL extra] [TIMEOUT s]) - a GoogleTest program run by ctest.
# The shared test main gives every test process private XDG folders and an offscreen display.
function(suite_add_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  suite_configure_target(${name})
  target_link_libraries(${name} PRIVATE suite_test_main ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  # Labels follow the source folder: tests/platform/ui gives "platform" and "platform_ui".
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" ";" _parts "${_rel}")
  list(GET _parts 0 _top)
  string(REPLACE "/" "_" _full "${_rel}")
  set(_labels ${_top} ${_full} ${ARG_LABEL})
  list(REMOVE_DUPLICATES _labels)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${_labels}"
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SUITE_NULL_AUDIO=1;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

# suite_install_desktop_entries(files...) - installs desktop entries into share/applications with
# their Exec program made the absolute path of the installed program (cmake/InstallDesktopEntry.cmake):
# the prefix is known only at install time, and a prefix outside PATH must still start it.
include(GNUInstallDirs)
configure_file(${CMAKE_CURRENT_LIST_DIR}/InstallDesktopEntry.cmake
               ${CMAKE_BINARY_DIR}/cmake/InstallDesktopEntry.cmake COPYONLY)
function(suite_install_desktop_entries)
  foreach(_entry IN LISTS ARGN)
    install(CODE "
      set(_suite_entry \"${_entry}\")
      set(_suite_bindir \"${CMAKE_INSTALL_BINDIR}\")
      set(_suite_datadir \"${CMAKE_INSTALL_DATADIR}\")
      set(_suite_stage \"${CMAKE_BINARY_DIR}/desktop-entries\")
      include(\"${CMAKE_BINARY_DIR}/cmake/InstallDesktopEntry.cmake\")")
  endforeach()
endfunction()

# suite_install_program(<target> [DESKTOP files...] [MIME files...] [ICONS files...]) - installs
# a program into bin, where it finds the suite's shared libraries in the library folder of the
# same prefix, with its desktop entries (share/applications), MIME type files
# (share/mime/packages) and scalable icons (share/icons/hicolor/scalable/apps).
include(GNUInstallDirs)
function(suite_install_program target)
  cmake_parse_arguments(ARG "" "" "DESKTOP;MIME;ICONS" ${ARGN})
  file(RELATIVE_PATH _libdir "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${_libdir}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  suite_install_desktop_entries(${ARG_DESKTOP})
  if(ARG_MIME)
    install(FILES ${ARG_MIME} DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
  endif()
  if(ARG_ICONS)
    install(FILES ${ARG_ICONS} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  endif()
endfunction()
