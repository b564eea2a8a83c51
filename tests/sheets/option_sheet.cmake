if(TARGET tq_sheets)
  tq_add_test(sheets_option_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/option_sheet_test.cpp
    LIBS tq_app tq_sheets Qt6::Test)
  target_include_directories(sheets_option_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/formula)
endif()
if(TARGET tq_sheets AND TARGET dravix AND TARGET tq_sim_market)
  tq_add_test(sheets_option_sim_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/option_sheet_sim_test.cpp
    LIBS tq_sheets dravix tq_sim_market Qt6::Test)
endif()
