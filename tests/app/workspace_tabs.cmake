# The workspace tabs stepped by key on the real main frame with the host's windows, through the
# real open and the real save.
if(TARGET tq_app AND TARGET tq_host)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(workspace_tabs_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/workspace_tabs_test.cpp
    LIBS tq_app tq_host Qt6::Test LABELS app TIMEOUT 60)
endif()
# Lesson TOC's Use Current after the workspace was saved, on the real main frame with the host's
# windows.
if(TARGET tq_app AND TARGET tq_host)
  tq_add_test(lesson_toc_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/lesson_toc_test.cpp
    LIBS tq_app tq_host Qt6::Test LABELS app TIMEOUT 60)
endif()
