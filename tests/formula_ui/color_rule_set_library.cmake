# The colour-rule set library's buttons, clicked on the sheet's and the snapshot cell's pages.
if(TARGET tq_chart)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(color_rule_set_library_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/color_rule_set_library_test.cpp
    LIBS tq_chart Qt6::Test)
endif()
