# A workspace of every kind, opened in the real main frame and left alone for a minute of market
# ticks with each kind as the active, maximised window, is not modified.
if(TARGET tq_app AND TARGET tq_chart AND TARGET tq_sheets AND TARGET tq_host AND TARGET tq_formula_ui)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(workspace_untouched_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/workspace_untouched_test.cpp
    LIBS tq_app tq_host tq_chart tq_sheets tq_formula_ui dravix Qt6::Test LABELS app TIMEOUT 300)
  target_compile_definitions(workspace_untouched_test PRIVATE TQ_PROGRAM_PLUGIN_DIR="${TQ_PLUGIN_DIR}")
  add_dependencies(workspace_untouched_test tribreak boxvolume profilebars tapetones)
endif()
