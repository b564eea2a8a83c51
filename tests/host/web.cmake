# Web windows: the "[WebBrowser]" section, the address template, the link rules, and the live
# window (its engine module loaded as the program loads it) against pages the test serves.
# web_root_test meets the engine as the superuser does: a process of its own with no sandbox
# setting made before.
if(TARGET tq_host)
  foreach(t web_window_test web_root_test)
    tq_add_test(${t} GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp LIBS tq_app tq_host Qt6::Network Qt6::Test)
    add_dependencies(${t} tq_web_engine)
    target_compile_definitions(${t} PRIVATE TQ_TEST_BIN_DIR="${TQ_BIN_DIR}")
    if(TQ_ASAN)
      # The system's web engine frees one of its own objects through a base of another size; the
      # check is for our code, so it is switched off for these tests alone.
      set_tests_properties(${t} PROPERTIES
        ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::new_delete_type_mismatch=0")
    endif()
  endforeach()
endif()
