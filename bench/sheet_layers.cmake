if(TARGET tq_sheets)
  tq_add_bench(sheet_layers_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/sheet_layers_bench.cpp
    LIBS tq_sheets)
endif()
