# Web windows: the "[WebBrowser]" section, the address template, the link rules, and the live
# window (its engine module loaded as the program loads it) against pages the test serves.
if(TARGET tq_host)
  tq_add_test(web_window_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/web_window_test.cpp LIBS tq_host Qt6::Network)
  add_dependencies(web_window_test tq_web_engine)
  target_compile_definitions(web_window_test PRIVATE TQ_TEST_BIN_DIR="${TQ_BIN_DIR}")
endif()
