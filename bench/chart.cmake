if(TARGET tq_chart)
  tq_add_bench(chart_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_bench.cpp LIBS tq_chart)
endif()
