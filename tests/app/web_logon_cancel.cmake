# The web log-on of a distributor's brand, given up with Esc while the service keeps its answer:
# the real program under Xvfb with openbox, and the simulated data service.
if(TARGET TolvaneQuote AND TARGET tq-dataservice-sim)
  tq_add_test(web_logon_cancel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/web_logon_cancel_test.cpp
    LIBS Qt6::Network Qt6::Gui LABELS app TIMEOUT 900)
  add_dependencies(web_logon_cancel_test tq_program tq-dataservice-sim)
endif()
