if(TARGET tq_sheets)
  tq_add_test(sheets_doc_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sheet_doc_test.cpp
    LIBS tq_app tq_sheets Qt6::Test)
  target_include_directories(sheets_doc_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/formula)
endif()
