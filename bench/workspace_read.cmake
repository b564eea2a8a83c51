# The workspace reader: damaged files against undamaged ones of the same size; the list values a
# workspace holds (a sheet's heading rows, the window order) against files whose list means nothing.
if(TARGET tq_framework AND TARGET tq_sheets)
  tq_add_bench(workspace_read_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/workspace_read_bench.cpp LIBS tq_framework tq_sheets)
endif()
