if(TARGET tq_sheets AND TARGET dravix AND TARGET tq_sim_market)
  tq_add_bench(scanner_view_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/scanner_view_bench.cpp
    LIBS tq_sheets dravix tq_sim_market)
  target_include_directories(scanner_view_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
endif()
