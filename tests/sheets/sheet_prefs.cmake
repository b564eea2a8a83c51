if(TARGET tq_chart)
  tq_add_test(sheets_prefs_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sheet_prefs_test.cpp
    LIBS tq_chart)
endif()
