# Data service log-in: what a login server that keeps sending after its reply costs the thread
# that reads it, per byte, beside the same bytes through a bare connection.
if(TARGET tq_marketdata)
  tq_add_bench(dataservice_login_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_login_bench.cpp
    LIBS tq_marketdata)
endif()
