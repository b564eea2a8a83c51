# Data service client: catalogue, reply parsing and series cache, data-port stream.
if(TARGET tq_marketdata AND TARGET tq_dataservice_sim)
  tq_add_test(ds_catalogue_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ds_catalogue_test.cpp
    LIBS tq_marketdata)
  tq_add_test(ds_series_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ds_series_test.cpp
    LIBS tq_marketdata tq_dataservice_sim)
  tq_add_test(ds_stream_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ds_stream_test.cpp
    LIBS tq_marketdata tq_dataservice_sim)
endif()
