if(TARGET tq_sheets AND TARGET dravix AND TARGET tq_sim_market)
  tq_add_bench(sheet_engines_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/sheet_engines_bench.cpp
    LIBS tq_sheets dravix tq_sim_market)
  target_include_directories(sheet_engines_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
endif()
