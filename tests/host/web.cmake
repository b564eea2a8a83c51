# Web windows: the "[WebBrowser]" section, the address template, the link rules, and the live
# window (its engine module loaded as the program loads it) against pages the test serves.
if(TARGET tq_host)
  tq_add_test(web_window_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/web_window_test.cpp LIBS tq_host Qt6::Network)
  add_dependencies(web_window_test tq_web_engine)
  target_compile_definitions(web_window_test PRIVATE TQ_TEST_BIN_DIR="${TQ_BIN_DIR}")
  if(TQ_ASAN)
    # The system's web engine frees one of its own objects through a base of another size; the
    # check is for our code, so it is switched off for this test alone.
    set_tests_properties(web_window_test PROPERTIES
      ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::new_delete_type_mismatch=0")
  endif()
endif()
# The engine as the superuser meets it: a process of its own with no sandbox setting made before.
if(TARGET tq_host)
  tq_add_test(web_root_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/web_root_test.cpp LIBS tq_host Qt6::Network)
  add_dependencies(web_root_test tq_web_engine)
  target_compile_definitions(web_root_test PRIVATE TQ_TEST_BIN_DIR="${TQ_BIN_DIR}")
  if(TQ_ASAN)
    set_tests_properties(web_root_test PROPERTIES
      ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::new_delete_type_mismatch=0")
  endif()
endif()
