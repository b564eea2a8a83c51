# Cut, Copy and Paste of the program's menu, toolbar and keys on a chart note being written, in the
# real main frame with the chart window.
if(TARGET tq_app AND TARGET tq_chart AND TARGET tq_formula_ui AND TARGET tq_host)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(chart_note_edit_commands_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_note_edit_commands_test.cpp
    LIBS tq_app tq_host tq_chart tq_formula_ui dravix Qt6::Test LABELS app TIMEOUT 120)
endif()
