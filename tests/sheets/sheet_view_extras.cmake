if(TARGET tq_sheets)
  tq_add_test(sheets_view_extras_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/grid_companions_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sheet_view_extras_test.cpp
    LIBS tq_sheets Qt6::Test)
  target_include_directories(sheets_view_extras_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/formula)
  add_dependencies(sheets_view_extras_test tq_test_column_plugin)
  target_compile_definitions(sheets_view_extras_test PRIVATE
    TQ_TEST_COLUMN_PLUGIN="$<TARGET_FILE:tq_test_column_plugin>")
endif()
if(TARGET tq_host AND TARGET tq_sheets)
  tq_add_test(sheets_plugin_registry_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sheet_plugin_registry_test.cpp
    LIBS tq_host)
  add_dependencies(sheets_plugin_registry_test tq_test_column_plugin)
  target_compile_definitions(sheets_plugin_registry_test PRIVATE
    TQ_TEST_COLUMN_PLUGIN="$<TARGET_FILE:tq_test_column_plugin>")
endif()
