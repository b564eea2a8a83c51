# The chart's side dialogs: Overlay Symbols page, Cursor Window Properties and Lines, by control id.
if(TARGET tq_chart)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(chart_side_dlgs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_side_dlgs_test.cpp
    LIBS tq_chart Qt6::Test GUI)
endif()
