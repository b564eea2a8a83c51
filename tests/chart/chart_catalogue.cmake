# The chart menu's catalogue studies from the column providers, and the snapshot strip's
# "Fields" and "Plugins" submenus (a column plug-in library built by the sheet tests).
if(TARGET tq_chart AND TARGET tq_sheets)
  tq_add_test(chart_catalogue_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_catalogue_test.cpp
    LIBS tq_chart GUI)
  add_dependencies(chart_catalogue_test tq_test_column_plugin)
  target_compile_definitions(chart_catalogue_test PRIVATE
    TQ_TEST_COLUMN_PLUGIN="$<TARGET_FILE:tq_test_column_plugin>")
endif()
