# wirebeck socket core: IPPort -> IPDaemon throughput and connection set-up beside bare POSIX
# sockets on loopback.
if(TARGET wirebeck)
  tq_add_bench(wirebeck_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/wirebeck_bench.cpp LIBS wirebeck Qt6::Core)
endif()
