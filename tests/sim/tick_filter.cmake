tq_add_test(tick_filter_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tick_filter_test.cpp LIBS tq_sim_market)
