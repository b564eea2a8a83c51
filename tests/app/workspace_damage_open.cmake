# Workspaces the program wrote, each damaged by one edit, opened through File > Open Workspace in
# the real main frame, saved and opened again.
if(TARGET tq_app AND TARGET tq_chart AND TARGET tq_sheets AND TARGET tq_host)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(workspace_damage_open_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/workspace_damage_open_test.cpp
    LIBS tq_app tq_host tq_chart tq_sheets dravix Qt6::Test LABELS app TIMEOUT 300)
  target_compile_definitions(workspace_damage_open_test PRIVATE TQ_PROGRAM_PLUGIN_DIR="${TQ_PLUGIN_DIR}")
  add_dependencies(workspace_damage_open_test boxvolume)
endif()
