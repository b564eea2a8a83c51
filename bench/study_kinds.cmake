tq_add_bench(study_kinds_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/study_kinds_bench.cpp
  LIBS tq_studies tq_sim_market Qt6::Gui)
