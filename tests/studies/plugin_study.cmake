# The plug-in study over a recording stand-in library (no plug-in host, no library loaded).
tq_add_test(studies_plugin_study_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugin_study_test.cpp
  LIBS tq_studies Qt6::Widgets
  GUI
  TIMEOUT 60)
