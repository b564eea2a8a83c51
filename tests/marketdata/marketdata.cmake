# Market-data tests: the feed interface, adapter, set wrappers, data-set manager and tokens.
if(TARGET tq_marketdata)
  tq_add_test(md_data_feed_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/md_data_feed_test.cpp
    LIBS tq_marketdata)
  tq_add_test(md_data_set_manager_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/md_data_set_manager_test.cpp
    LIBS tq_marketdata)
  if(TARGET tq_formula)
    tq_add_test(md_formula_tokens_test
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/md_formula_tokens_test.cpp
      LIBS tq_marketdata tq_formula)
  endif()
  if(TARGET dravix)
    tq_add_test(md_dravix_feed_test
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/md_dravix_feed_test.cpp
      LIBS tq_marketdata dravix)
    if(TARGET tq_formula)
      tq_add_test(md_market_tokens_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/md_market_tokens_test.cpp
        LIBS tq_marketdata tq_formula dravix)
      # The threaded market under load; the ThreadSanitizer preset runs it.
      tq_add_test(md_stress_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/md_stress_test.cpp
        LIBS tq_marketdata tq_formula dravix
        LABELS tsan TIMEOUT 600)
    endif()
  endif()
  tq_add_test(md_symbol_qualify_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/md_symbol_qualify_test.cpp
    LIBS tq_marketdata)
endif()
# What day "today" is for market data, against the simulated market and data service.
if(TARGET tq_marketdata AND TARGET tq_dataservice_sim)
  tq_add_test(md_market_day_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/md_market_day_test.cpp
    LIBS tq_marketdata tq_dataservice_sim)
endif()
# The data service's cell operations, and a formula over the simulated data service.
if(TARGET tq_marketdata AND TARGET tq_formula AND TARGET tq-dataservice-sim)
  tq_add_test(md_rank_cells_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/md_rank_cells_test.cpp
    LIBS tq_marketdata tq_formula TIMEOUT 120)
  add_dependencies(md_rank_cells_test tq-dataservice-sim)
endif()
