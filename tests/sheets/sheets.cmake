find_package(Qt6 REQUIRED COMPONENTS Test)
if(TARGET tq_sheets)
  tq_add_test(sheets_grid_model_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/grid_model_test.cpp ${CMAKE_CURRENT_LIST_DIR}/grid_definition_test.cpp
    LIBS tq_sheets)
  target_include_directories(sheets_grid_model_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/formula)
endif()

if(TARGET tq_sheets)
  # A column plug-in library the grid binds by path, as it binds installed plug-ins.
  add_library(tq_test_column_plugin MODULE ${CMAKE_CURRENT_LIST_DIR}/test_column_plugin.c)
  target_include_directories(tq_test_column_plugin PRIVATE ${PROJECT_SOURCE_DIR}/plugin-sdk/include)
  set_target_properties(tq_test_column_plugin PROPERTIES C_VISIBILITY_PRESET hidden PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/plugins)
  tq_add_test(sheets_grid_ctrl_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/grid_ctrl_test.cpp ${CMAKE_CURRENT_LIST_DIR}/grid_plugin_test.cpp
    LIBS tq_sheets Qt6::Test)
  target_include_directories(sheets_grid_ctrl_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/formula)
  add_dependencies(sheets_grid_ctrl_test tq_test_column_plugin)
  target_compile_definitions(sheets_grid_ctrl_test PRIVATE
    TQ_TEST_COLUMN_PLUGIN="$<TARGET_FILE:tq_test_column_plugin>")
endif()

if(TARGET tq_sheets AND TARGET dravix AND TARGET tq_sim_market)
  tq_add_test(sheets_grid_sim_market_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/grid_sim_market_test.cpp
    LIBS tq_sheets dravix tq_sim_market)
endif()

if(TARGET tq_sheets)
  # Sheets in the real main frame: copy and paste of symbols through its keys and menu, the
  # heading commands' ticks, the alert resets, every view command's greying and tick, every
  # sheet kind's styles and auto-cycler in its menus.
  tq_add_test(sheets_frame_clipboard_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sheet_frame_clipboard_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sheet_frame_commands_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sheet_view_commands_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sheet_styles_test.cpp
    LIBS tq_sheets tq_app Qt6::Test)
  target_include_directories(sheets_frame_clipboard_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/formula
    ${PROJECT_SOURCE_DIR}/tests/app)
endif()
