# How a workspace's windows stand after each real open (active, stacked, maximised as saved), and
# a window read from a file at its file's rectangle, in the real main frame with the charts.
if(TARGET tq_app AND TARGET tq_chart AND TARGET tq_host)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(workspace_windows_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/workspace_windows_test.cpp
    LIBS tq_app tq_host tq_chart Qt6::Test LABELS app TIMEOUT 120)
endif()
