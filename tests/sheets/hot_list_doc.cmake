if(TARGET tq_sheets AND TARGET dravix AND TARGET tq_sim_market)
  tq_add_test(sheets_hot_list_doc_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/hot_list_doc_test.cpp
    LIBS tq_sheets dravix tq_sim_market Qt6::Test)
  target_include_directories(sheets_hot_list_doc_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/formula)
endif()
