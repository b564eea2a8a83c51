# A workspace whose sheet holds many rows, opened through File > Open Workspace in the real main
# frame and cancelled in its loading window: the sheet kept keeps following the market.
if(TARGET tq_app AND TARGET tq_chart AND TARGET tq_sheets AND TARGET tq_host)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(workspace_cancel_open_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/workspace_cancel_open_test.cpp
    LIBS tq_app tq_host tq_chart tq_sheets dravix Qt6::Test LABELS app TIMEOUT 300)
endif()
