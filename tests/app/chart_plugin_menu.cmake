# The Chart menu's chart-study plug-in items reach the active chart.
tq_add_test(chart_plugin_menu_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_plugin_menu_test.cpp
  LIBS tq_app tq_test_stand_in_doc GUI LABELS app TIMEOUT 60)
