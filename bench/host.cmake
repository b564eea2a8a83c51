if(TARGET tq_host)
  tq_add_bench(host_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_bench.cpp LIBS tq_host)
endif()
