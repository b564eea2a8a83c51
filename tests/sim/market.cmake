tq_add_test(market_indicators_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/market_indicators_test.cpp LIBS tq_sim_market)
tq_add_test(market_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/market_test.cpp LIBS tq_sim_market)
if(TARGET tq_dataservice_sim)
  tq_add_test(data_service_market_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_service_market_test.cpp
    LIBS tq_sim_market tq_dataservice_sim)
endif()
