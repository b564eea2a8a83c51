# The program's start-up and shut-down, read back from its debug log.
if(TARGET TolvaneQuote)
  tq_add_test(startup_sequence_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_sequence_test.cpp TIMEOUT 120)
  add_dependencies(startup_sequence_test tq_program)
endif()
