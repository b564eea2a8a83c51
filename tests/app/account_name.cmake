# The user's name at the data service, recorded in the workspaces the program saves, when the
# log-in comes late: the real program under Xvfb with openbox, and the simulated data service.
if(TARGET TolvaneQuote AND TARGET tq-dataservice-sim)
  tq_add_test(account_name_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_name_test.cpp
    LIBS Qt6::Network Qt6::Gui LABELS app TIMEOUT 600)
  add_dependencies(account_name_test tq_program)
endif()
