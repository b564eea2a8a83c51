tq_add_bench(studies_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/studies_bench.cpp LIBS tq_studies dravix)
