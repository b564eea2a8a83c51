# Data service: series records decoded per second from DSB blocks, and requests per second
# through the request thread against the simulated data service, each beside a floor.
if(TARGET tq_marketdata AND TARGET tq_dataservice_sim)
  tq_add_bench(dataservice_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_bench.cpp
    LIBS tq_marketdata tq_dataservice_sim Qt6::Network)
endif()
