# The program itself started on a workspace whose display plug-in or room window was saved
# maximised or minimised: it opens the workspace, runs and ends with status 0.
if(TARGET TolvaneQuote)
  tq_add_test(display_window_start_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/display_window_start_test.cpp
    LABELS app TIMEOUT 300)
  add_dependencies(display_window_start_test tq_program)
endif()
