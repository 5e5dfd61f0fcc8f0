# What the Windows x64 cross build needs besides the toolchain file: the header-only libraries
# taken from the build machine, GoogleTest built from Debian's source package, and Wine to run
# the test programs.
if(NOT CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "Quorle builds for Windows only as a cross build: --toolchain cmake/mingw-w64-x86_64.cmake")
endif()

# <windows.h> without its min/max macros and rarely used parts.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)

# Paths the compiler writes into the DLL (__FILE__, debug information) are relative to the
# source folder, so the shipped DLL holds no path of the machine that built it. (Through ccache
# the compiler already sees relative paths; this covers builds without it.) The build folder's
# map comes last, so it wins where the build folder lies inside the source folder.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")

# A build of one source gives the same DLL, byte for byte: the linker writes no time into the
# file header or the export directory (both stay zero), and the steps after the link (strip,
# objcopy), which would write the time they run, are given a fixed one.
add_link_options(LINKER:--no-insert-timestamp)
set(QUORLE_FIXED_TIME ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0)

# nlohmann/json is header-only. Its headers are reached through a folder of their own, so that
# the cross compiler never sees the build machine's other headers under /usr/include.
set(QUORLE_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${QUORLE_HOST_HEADERS})
if(NOT EXISTS ${QUORLE_HOST_HEADERS}/nlohmann)
  if(NOT EXISTS /usr/include/nlohmann/json.hpp)
    message(FATAL_ERROR "nlohmann/json headers not found (Debian package nlohmann-json3-dev)")
  endif()
  file(CREATE_LINK /usr/include/nlohmann ${QUORLE_HOST_HEADERS}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${QUORLE_HOST_HEADERS})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

if(QUORLE_BUILD_GUI)
  # The editor's drawing stack (cairo, pixman, HarfBuzz, FreeType, libpng; zlib from MinGW's
  # sysroot), static libraries cross-built by scripts/build-windows-deps into a prefix of their
  # own, found with pkg-config's static flags and linked as one group (the libraries refer to
  # each other).
  set(default_prefix $ENV{QUORLE_WINDOWS_DEPS_PREFIX})
  if(NOT default_prefix)
    set(default_prefix ${CMAKE_SOURCE_DIR}/build/windows-deps/prefix)
  endif()
  set(QUORLE_WINDOWS_DEPS_PREFIX ${default_prefix} CACHE PATH "Prefix of the cross-built drawing libraries")
  if(NOT EXISTS ${QUORLE_WINDOWS_DEPS_PREFIX}/.stamp)
    message(FATAL_ERROR "No drawing libraries for Windows in ${QUORLE_WINDOWS_DEPS_PREFIX}: "
                        "run scripts/build-windows-deps (scripts/build-windows does) or set QUORLE_WINDOWS_DEPS_PREFIX")
  endif()
  find_package(PkgConfig REQUIRED)
  set(ENV{PKG_CONFIG_LIBDIR} "${QUORLE_WINDOWS_DEPS_PREFIX}/lib/pkgconfig:${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig")
  unset(ENV{PKG_CONFIG_PATH})
  unset(ENV{PKG_CONFIG_SYSROOT_DIR})
  set(PKG_CONFIG_USE_CMAKE_PREFIX_PATH OFF)
  pkg_check_modules(QUORLE_WINDOWS_DRAWING REQUIRED cairo cairo-ft cairo-win32 harfbuzz freetype2)
  set(libs)
  foreach(lib ${QUORLE_WINDOWS_DRAWING_STATIC_LIBRARIES})
    if(EXISTS ${QUORLE_WINDOWS_DEPS_PREFIX}/lib/lib${lib}.a)
      list(APPEND libs ${QUORLE_WINDOWS_DEPS_PREFIX}/lib/lib${lib}.a)
    elseif(EXISTS ${CMAKE_FIND_ROOT_PATH}/lib/lib${lib}.a)
      list(APPEND libs ${CMAKE_FIND_ROOT_PATH}/lib/lib${lib}.a)
    endif()
  endforeach()
  list(REMOVE_DUPLICATES libs)
  list(JOIN libs "," libs)
  # zlib's .pc names the sysroot's own include folder, which must stay the compiler's last.
  set(includes ${QUORLE_WINDOWS_DRAWING_STATIC_INCLUDE_DIRS})
  list(REMOVE_ITEM includes ${CMAKE_FIND_ROOT_PATH}/include)
  add_library(quorle_windows_drawing INTERFACE)
  target_include_directories(quorle_windows_drawing SYSTEM INTERFACE ${includes})
  target_compile_definitions(quorle_windows_drawing INTERFACE CAIRO_WIN32_STATIC_BUILD)
  # cairo's Win32 surface draws with GDI (msimg32: AlphaBlend, GradientFill); both are part of
  # Windows.
  target_link_libraries(quorle_windows_drawing INTERFACE "$<LINK_GROUP:RESCAN,${libs}>" gdi32 msimg32)
endif()

if(QUORLE_BUILD_TESTS)
  # GoogleTest and GoogleMock from their sources (Debian package googletest).
  set(QUORLE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QUORLE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

  # Test programs run under Wine, in a Wine prefix of the build folder's own. The display is
  # cleared: the headless tests open no window. Wine's own error lines stay on (a passing run
  # prints none): a program that fails at start-up, before the test says anything, leaves its
  # reason in the test's output.
  find_program(QUORLE_WINE64 NAMES wine64 HINTS /usr/lib/wine REQUIRED)
  find_program(QUORLE_WINESERVER NAMES wineserver HINTS /usr/lib/wine REQUIRED)
  set(QUORLE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(QUORLE_WINE_ENV
    WINEPREFIX=${QUORLE_WINEPREFIX}
    WINEDEBUG=-all,err+all
    "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe="
    DISPLAY=)
  set(QUORLE_WINE ${CMAKE_COMMAND} -E env ${QUORLE_WINE_ENV} ${QUORLE_WINE64})
  # GUI tests: a prefix of their own; DISPLAY is set per test from the running Xvfb.
  set(QUORLE_WINE_GUI_ENV ${QUORLE_WINE_ENV})
  list(TRANSFORM QUORLE_WINE_GUI_ENV REPLACE "^WINEPREFIX=.*" "WINEPREFIX=${QUORLE_WINEPREFIX}-gui")
  list(REMOVE_ITEM QUORLE_WINE_GUI_ENV DISPLAY=)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/test_suites.cmake)

# One CTest entry per GoogleTest suite of `target` (test_suites.cmake), run under Wine. A fixture creates the Wine prefix once and keeps one wineserver for the whole run, so the
# suites start in well under a second each.
#
# Suites of GUI files (QUORLE_GUI_TEST_FILES) run in a second Wine prefix whose programs all
# see one private Xvfb, started by a fixture on a free display and stopped by its cleanup: a
# Wine prefix draws on the display its desktop was created with, so headless suites (no
# display) and GUI suites cannot share one. Suites that open windows (WINDOW_FILES) hold a
# resource lock: they share the screen, the pointer and the keyboard focus.
# A suite that hangs under Wine (a lost message, a window that never paints) fails after this
# long instead of holding the run until CTest's default of 25 minutes.
set(QUORLE_WINE_TEST_TIMEOUT_S 300)

function(quorle_add_wine_tests target)
  cmake_parse_arguments(W "" "GUI_FILES;WINDOW_FILES" "SOURCES" ${ARGN})
  quorle_test_suites(SOURCES ${W_SOURCES} GUI_FILES "${W_GUI_FILES}" WINDOW_FILES "${W_WINDOW_FILES}"
    SUITES suites GUI_SUITES gui_suites WINDOW_SUITES window_suites)

  set(env ${CMAKE_COMMAND} -E env ${QUORLE_WINE_ENV})
  add_test(NAME wine.start
    COMMAND ${env} bash ${CMAKE_SOURCE_DIR}/tests/windows/wine_start.sh
            ${QUORLE_WINE64} ${QUORLE_WINESERVER} $<TARGET_FILE:${target}>)
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
  # Ends this prefix's wineserver; it may have gone already.
  add_test(NAME wine.stop COMMAND ${env} bash -c "\"$0\" -k || true" ${QUORLE_WINESERVER})
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)

  foreach(suite ${suites})
    quorle_suite_filter(filter ${suite})
    add_test(NAME windows.${suite} COMMAND ${QUORLE_WINE} $<TARGET_FILE:${target}> ${filter} --gtest_brief=1)
    set_tests_properties(windows.${suite} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${QUORLE_WINE_TEST_TIMEOUT_S})
  endforeach()

  if(gui_suites)
    set(state ${CMAKE_BINARY_DIR}/xvfb-display.txt)
    set(gui_env ${CMAKE_COMMAND} -E env ${QUORLE_WINE_GUI_ENV})
    add_test(NAME wine_gui.start
      COMMAND ${gui_env} bash ${CMAKE_SOURCE_DIR}/tests/windows/xvfb_start.sh ${state}
              ${QUORLE_WINE64} ${QUORLE_WINESERVER} $<TARGET_FILE:${target}>)
    set_tests_properties(wine_gui.start PROPERTIES FIXTURES_SETUP wine_gui)
    add_test(NAME wine_gui.stop
      COMMAND ${gui_env} bash ${CMAKE_SOURCE_DIR}/tests/windows/xvfb_stop.sh ${state} ${QUORLE_WINESERVER})
    set_tests_properties(wine_gui.stop PROPERTIES FIXTURES_CLEANUP wine_gui)
    foreach(suite ${gui_suites})
      quorle_suite_filter(filter ${suite})
      add_test(NAME windows.${suite}
        COMMAND ${gui_env} bash ${CMAKE_SOURCE_DIR}/tests/windows/with_display.sh ${state}
                ${QUORLE_WINE64} $<TARGET_FILE:${target}> ${filter} --gtest_brief=1)
      set_tests_properties(windows.${suite} PROPERTIES FIXTURES_REQUIRED wine_gui TIMEOUT ${QUORLE_WINE_TEST_TIMEOUT_S})
      if(suite IN_LIST window_suites)
        set_tests_properties(windows.${suite} PROPERTIES RESOURCE_LOCK wine_gui_screen)
      endif()
    endforeach()
  endif()
endfunction()
