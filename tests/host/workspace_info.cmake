# Workspace Info: the kept information block, its dialog and its menu item.
if(TARGET tq_host)
  tq_add_test(workspace_info_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/workspace_info_test.cpp LIBS tq_app tq_host)
endif()
# The workspace reader against damaged files: a workspace of every window kind, damaged between,
# inside and in the counts of its sections.
if(TARGET tq_host AND TARGET dravix)
  tq_add_test(workspace_damage_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/workspace_damage_test.cpp
    LIBS tq_host dravix TIMEOUT 240)
endif()
