# A chart-study plug-in (pricereach) inside a chart window, found and loaded by the plug-in host.
if(TARGET tq_host AND TARGET dravix AND TARGET pricereach)
  tq_add_test(chart_plugin_studies_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_plugin_studies_test.cpp
    LIBS tq_app tq_host dravix Qt6::Test GUI TIMEOUT 180)
  target_compile_definitions(chart_plugin_studies_test PRIVATE TQ_PROGRAM_PLUGIN_DIR="${TQ_PLUGIN_DIR}")
  add_dependencies(chart_plugin_studies_test pricereach)
endif()
