# The GoogleTest suites of test sources, read from the sources (TEST, TEST_F, TEST_P) at
# configure time, for test runs with one CTest entry per suite: the Windows build under Wine
# (windows.cmake) and the sanitizer build, where starting a process per test would cost more
# than most tests.
#
#   quorle_test_suites(SOURCES <files> [GUI_FILES <regex>] [WINDOW_FILES <regex>]
#                      SUITES <var> [GUI_SUITES <var>] [WINDOW_SUITES <var>])
#
# A suite in a file whose name matches GUI_FILES goes to GUI_SUITES when that is asked for
# (else to SUITES); of those, a file matching WINDOW_FILES also lists it in WINDOW_SUITES.
function(quorle_test_suites)
  cmake_parse_arguments(T "" "GUI_FILES;WINDOW_FILES;SUITES;GUI_SUITES;WINDOW_SUITES" "SOURCES" ${ARGN})
  set(suites)
  set(gui_suites)
  set(window_suites)
  foreach(src ${T_SOURCES})
    file(STRINGS ${src} lines REGEX "^[ \t]*TEST(_F|_P)?\\([ \t]*[A-Za-z0-9_]+[ \t]*,")
    get_filename_component(name ${src} NAME)
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*TEST(_F|_P)?\\([ \t]*([A-Za-z0-9_]+).*" "\\2" suite "${line}")
      if(T_GUI_SUITES AND T_GUI_FILES AND name MATCHES "${T_GUI_FILES}")
        list(APPEND gui_suites ${suite})
        if(T_WINDOW_FILES AND name MATCHES "${T_WINDOW_FILES}")
          list(APPEND window_suites ${suite})
        endif()
      else()
        list(APPEND suites ${suite})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  list(REMOVE_DUPLICATES gui_suites)
  list(REMOVE_DUPLICATES window_suites)
  set(${T_SUITES} ${suites} PARENT_SCOPE)
  if(T_GUI_SUITES)
    set(${T_GUI_SUITES} ${gui_suites} PARENT_SCOPE)
  endif()
  if(T_WINDOW_SUITES)
    set(${T_WINDOW_SUITES} ${window_suites} PARENT_SCOPE)
  endif()
endfunction()

# A GoogleTest filter that runs all of `suite`, a value-parameterised one under any instance
# prefix.
function(quorle_suite_filter out suite)
  set(${out} "--gtest_filter=${suite}.*:*/${suite}.*" PARENT_SCOPE)
endfunction()
