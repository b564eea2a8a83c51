# The idle handler over the real data-set manager and real grids: refused subscriptions come back
# with nothing else happening, every grid moves on every pass however busy the manager is, and
# a sheet import that fails part-way leaves no hold behind.
if(TARGET tq_app AND TARGET tq_sheets)
  tq_add_test(idle_requests_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/idle_requests_test.cpp
    LIBS tq_app tq_sheets Qt6::Test LABELS app TIMEOUT 60)
  add_dependencies(idle_requests_test tq_test_column_plugin)
  target_compile_definitions(idle_requests_test PRIVATE
    TQ_TEST_COLUMN_PLUGIN="$<TARGET_FILE:tq_test_column_plugin>")
endif()
