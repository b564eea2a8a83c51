# The program ends cleanly whatever is open: every window kind, display plug-in, hot list,
# scanner, option sheet, rank column and room, on the simulated market, data service and room
# directory; ended by a signal, File > Exit and closing its main window.
if(TARGET TolvaneQuote AND TARGET tq-dataservice-sim AND TARGET tq-room-directory)
  tq_add_test(program_end_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_end_test.cpp
    LIBS Qt6::Network LABELS app TIMEOUT 300)
  add_dependencies(program_end_test tq_program)
endif()
