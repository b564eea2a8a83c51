if(TARGET tq_chart AND TARGET dravix AND TARGET tq_sim_market)
  tq_add_test(sheets_prefs_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sheet_prefs_test.cpp
    LIBS tq_chart dravix tq_sim_market Qt6::Test)
endif()
