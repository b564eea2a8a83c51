# Where the user put the main window and the tool windows, kept through a web window, the window
# manager's close and File > Exit: the real program under Xvfb with openbox.
if(TARGET TolvaneQuote AND TARGET tq-dataservice-sim)
  tq_add_test(window_places_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_places_test.cpp
    LIBS Qt6::Network Qt6::Gui LABELS app TIMEOUT 600)
  add_dependencies(window_places_test tq_program)
endif()
