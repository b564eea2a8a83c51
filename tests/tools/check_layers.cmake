# The layer check over a two-folder fixture: includes down the order pass (quoted, beside the
# file, by its parent folder); one up it fails naming the file and the include, whether quoted,
# in angle brackets or through "../"; a row after the table is not read as part of it.
set(_fixture ${CMAKE_CURRENT_LIST_DIR}/../data/layers)
set(_cases
  "down|high/high.h,high/high_too.h,high/high_beside.h|"
  "up|high/high.h,low/low.h|low/low.h: #include \"high/high.h\" \\(low/ stands below high/\\)"
  "angle|low/low_angle.h|low/low_angle.h: #include <high/high.h> \\(low/ stands below high/\\)"
  "parent|low/low_parent.h|low/low_parent.h: #include \"../high/high.h\" \\(low/ stands below high/\\)")
foreach(_row IN LISTS _cases)
  string(REPLACE "|" ";" _row "${_row}")
  list(GET _row 0 _case)
  list(GET _row 1 _names)
  list(GET _row 2 _expect)
  string(REPLACE "," ";" _names "${_names}")
  set(_files "")
  foreach(_name IN LISTS _names)
    string(APPEND _files "${_fixture}/${_name}\n")
  endforeach()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/layers_${_case}.files "${_files}")
  add_test(NAME check_layers_${_case}_test
    COMMAND ${CMAKE_COMMAND} -DTQ_ROOT=${_fixture} -DTQ_TABLE=${_fixture}/README.md
      -DTQ_FILES=${CMAKE_CURRENT_BINARY_DIR}/layers_${_case}.files
      -DTQ_STAMP=${CMAKE_CURRENT_BINARY_DIR}/layers_${_case}.checked
      -P ${PROJECT_SOURCE_DIR}/tools/check_layers.cmake)
  set_tests_properties(check_layers_${_case}_test PROPERTIES TIMEOUT 60)
  if(_expect)
    set_tests_properties(check_layers_${_case}_test PROPERTIES PASS_REGULAR_EXPRESSION "${_expect}")
  endif()
endforeach()
