# Every window kind's commands held against the items its menus, context menus, toolbars and
# buttons offer, in the real main frame with every subsystem and display plug-in installed.
if(TARGET tq_app AND TARGET tq_chart AND TARGET tq_sheets AND TARGET tq_formula_ui AND TARGET tq_host)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(command_reach_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_reach_test.cpp
    LIBS tq_app tq_host tq_chart tq_sheets tq_formula_ui dravix Qt6::Test LABELS app TIMEOUT 1800)
  target_compile_definitions(command_reach_test PRIVATE TQ_PROGRAM_PLUGIN_DIR="${TQ_PLUGIN_DIR}")
  add_dependencies(command_reach_test tribreak xogrid profilebars boxvolume spreadbars tapetones roombeam)
endif()
