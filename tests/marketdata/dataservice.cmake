# Data service client: catalogue, reply parsing and series cache, data-port stream, log-in, and
# the whole client against the simulated data service.
if(TARGET tq_marketdata AND TARGET tq_dataservice_sim)
  tq_add_test(ds_catalogue_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ds_catalogue_test.cpp
    LIBS tq_marketdata)
  tq_add_test(ds_series_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ds_series_test.cpp
    LIBS tq_marketdata tq_dataservice_sim)
  tq_add_test(ds_stream_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ds_stream_test.cpp
    LIBS tq_marketdata tq_dataservice_sim)
  tq_add_test(ds_login_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ds_login_test.cpp
    LIBS tq_marketdata)
  tq_add_test(ds_service_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ds_service_test.cpp
    LIBS tq_marketdata LABELS tsan TIMEOUT 300)
  add_dependencies(ds_service_test tq-dataservice-sim)
endif()
if(TARGET tq_marketdata)
  tq_add_test(ds_dialogs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ds_dialogs_test.cpp
    LIBS tq_marketdata GUI)
endif()
if(TARGET tq_marketdata AND TARGET tq-dataservice-sim)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(ds_weblogon_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ds_weblogon_test.cpp
    LIBS tq_marketdata Qt6::Test GUI TIMEOUT 120)
  add_dependencies(ds_weblogon_test tq-dataservice-sim)
endif()
# The program itself logs in to the simulated data service at start-up.
if(TARGET TolvaneQuote AND TARGET tq-dataservice-sim)
  tq_add_test(ds_program_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ds_program_test.cpp
    LIBS Qt6::Network TIMEOUT 180)
  add_dependencies(ds_program_test TolvaneQuote tq-dataservice-sim)
endif()
