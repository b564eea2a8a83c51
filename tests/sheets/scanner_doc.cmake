if(TARGET tq_sheets AND TARGET dravix AND TARGET tq_sim_market)
  tq_add_test(sheets_scanner_doc_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/scanner_doc_test.cpp
    LIBS tq_sheets dravix tq_sim_market Qt6::Test)
endif()
