# The window framework: documents and frames over their templates, workspaces, busy marks.
tq_add_test(shell_workspace_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_workspace_test.cpp
  LIBS tq_framework tq_test_stand_in_doc GUI LABELS app TIMEOUT 60)
# The program's command-id table walked for clashes.
tq_add_test(app_command_ids_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_command_ids_test.cpp LIBS tq_framework)
