# Every window kind, every display plug-in among them, saved normal, maximised or minimised, active
# or not, alone or among others, opens once from the workspace in that state at its rectangle:
# the real main frame with every subsystem and display plug-in installed.
if(TARGET tq_app AND TARGET tq_chart AND TARGET tq_sheets AND TARGET tq_formula_ui AND TARGET tq_host)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(window_states_open_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_states_open_test.cpp
    LIBS tq_app tq_host tq_chart tq_sheets tq_formula_ui dravix Qt6::Test LABELS app TIMEOUT 600)
  target_compile_definitions(window_states_open_test PRIVATE TQ_PROGRAM_PLUGIN_DIR="${TQ_PLUGIN_DIR}")
  add_dependencies(window_states_open_test tribreak xogrid profilebars boxvolume spreadbars tapetones roombeam)
endif()
