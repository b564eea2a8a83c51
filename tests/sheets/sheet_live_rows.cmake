if(TARGET tq_sheets)
  # A quote sheet typed into while the market moves.
  tq_add_test(sheets_live_rows_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sheet_live_rows_test.cpp
    LIBS tq_app tq_sheets Qt6::Test)
  target_include_directories(sheets_live_rows_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/formula)
endif()
