if(TARGET tq_sheets AND TARGET dravix AND TARGET tq_sim_market)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(sheets_engines_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sheet_engines_test.cpp
    LIBS tq_app tq_sheets dravix tq_sim_market Qt6::Test)
endif()
