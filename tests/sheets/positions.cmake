if(TARGET tq_sheets)
  tq_add_test(sheets_position_windows_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/position_windows_test.cpp
    LIBS tq_sheets Qt6::Test)
endif()

if(TARGET tq_sheets)
  tq_add_test(sheets_position_totals_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/position_totals_test.cpp
    LIBS tq_sheets Qt6::Test)
endif()
