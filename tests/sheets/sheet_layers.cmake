if(TARGET tq_sheets)
  tq_add_test(sheets_layers_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/column_providers_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sheet_import_test.cpp
    LIBS tq_sheets)
endif()

if(TARGET tq_sheets)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(sheets_layers_gui_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/progress_painter_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sheet_import_dialogs_test.cpp ${CMAKE_CURRENT_LIST_DIR}/column_property_sheet_test.cpp ${CMAKE_CURRENT_LIST_DIR}/provider_registry_test.cpp
    LIBS tq_sheets Qt6::Test)
endif()
