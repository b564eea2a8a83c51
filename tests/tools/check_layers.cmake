# The layer check over a two-folder fixture: an include down the order passes, one up it fails
# naming the file and the include, and a row after the table is not read as part of it.
set(_fixture ${CMAKE_CURRENT_LIST_DIR}/../data/layers)
foreach(_case IN ITEMS down up)
  if(_case STREQUAL "down")
    set(_files "${_fixture}/high/high.h\n${_fixture}/high/high_too.h\n")
  else()
    set(_files "${_fixture}/high/high.h\n${_fixture}/low/low.h\n")
  endif()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/layers_${_case}.files "${_files}")
  add_test(NAME check_layers_${_case}_test
    COMMAND ${CMAKE_COMMAND} -DTQ_ROOT=${_fixture} -DTQ_TABLE=${_fixture}/README.md
      -DTQ_FILES=${CMAKE_CURRENT_BINARY_DIR}/layers_${_case}.files
      -DTQ_STAMP=${CMAKE_CURRENT_BINARY_DIR}/layers_${_case}.checked
      -P ${PROJECT_SOURCE_DIR}/tools/check_layers.cmake)
endforeach()
set_tests_properties(check_layers_down_test PROPERTIES TIMEOUT 60)
set_tests_properties(check_layers_up_test PROPERTIES TIMEOUT 60 PASS_REGULAR_EXPRESSION
  "low/low.h: #include \"high/high.h\" \\(low/ stands below high/\\)")
