if(TARGET tq_sheets)
  tq_add_test(sheets_grid_model_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/grid_model_test.cpp ${CMAKE_CURRENT_LIST_DIR}/grid_definition_test.cpp
    LIBS tq_sheets)
  target_include_directories(sheets_grid_model_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/formula)
endif()
