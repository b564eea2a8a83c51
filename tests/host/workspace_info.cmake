# Workspace Info: the kept information block, its dialog and its menu item.
if(TARGET tq_host)
  tq_add_test(workspace_info_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/workspace_info_test.cpp LIBS tq_app tq_host)
endif()
