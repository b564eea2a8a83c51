if(TARGET tq_sheets AND TARGET dravix AND TARGET tq_sim_market)
  tq_add_test(sheets_row_prices_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/row_prices_test.cpp
    LIBS tq_sheets dravix tq_sim_market)
endif()

if(TARGET tq_sheets AND TARGET dravix AND TARGET tq_sim_market)
  tq_add_test(sheets_symbol_set_dialog_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/symbol_set_dialog_test.cpp
    LIBS tq_sheets dravix tq_sim_market Qt6::Test)
endif()

if(TARGET tq_sheets)
  tq_add_test(sheets_grid_current_cell_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/grid_current_cell_test.cpp
    LIBS tq_sheets)
endif()
