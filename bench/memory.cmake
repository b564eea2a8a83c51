# Resident memory of the whole program (started as a process) idle and per open chart, beside a
# bare Qt peer showing the same windows' bars.
if(TARGET tq_app AND TARGET tq_chart)
  tq_add_bench(memory_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory_bench.cpp LIBS tq_app tq_chart)
endif()
