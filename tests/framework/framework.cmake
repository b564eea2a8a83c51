# The window framework: documents and frames over their templates, workspaces, busy marks.
tq_add_test(shell_workspace_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_workspace_test.cpp
  LIBS tq_framework tq_test_stand_in_doc GUI LABELS app TIMEOUT 60)
# The program's command-id table walked for clashes.
tq_add_test(app_command_ids_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_command_ids_test.cpp LIBS tq_framework)
# Time alerts sound through the wave player, and no sound keeps a process from ending.
find_package(Qt6 REQUIRED COMPONENTS Multimedia)
tq_add_test(time_alert_sound_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/time_alert_sound_test.cpp
  LIBS tq_framework Qt6::Multimedia GUI LABELS app TIMEOUT 120)
