# The workspace reader: damaged files against undamaged ones of the same size.
if(TARGET tq_framework)
  tq_add_bench(workspace_read_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/workspace_read_bench.cpp LIBS tq_framework)
endif()
