# The application shell: workspace files of many windows against a plain copy of their bytes.
if(TARGET tq_app)
  tq_add_bench(app_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_bench.cpp LIBS tq_app)
endif()
