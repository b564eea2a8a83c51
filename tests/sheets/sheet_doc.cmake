if(TARGET tq_sheets)
  tq_add_test(sheets_doc_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sheet_doc_test.cpp
    LIBS tq_app tq_sheets Qt6::Test)
  target_include_directories(sheets_doc_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/formula)
  if(TARGET tq-dataservice-sim)
    add_dependencies(sheets_doc_test tq-dataservice-sim)
  endif()
endif()
if(TARGET tq_sheets AND TARGET dravix AND TARGET tq_sim_market)
  tq_add_test(sheets_column_widths_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sheet_column_widths_test.cpp
    LIBS tq_sheets dravix tq_sim_market Qt6::Test)
endif()
if(TARGET tq_sheets AND TARGET dravix AND TARGET tq_sim_market)
  tq_add_test(sheets_import_symbols_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sheet_import_symbols_test.cpp
    LIBS tq_sheets dravix tq_sim_market Qt6::Test)
endif()
