# Where Load Style and Save Style open their file dialog, in the whole program.
if(TARGET tq_app AND TARGET tq_chart AND TARGET tq_sheets AND TARGET tq_formula_ui AND TARGET tq_host)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(style_dialog_folder_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/style_dialog_folder_test.cpp
    LIBS tq_app tq_host tq_chart tq_sheets tq_formula_ui dravix Qt6::Test LABELS app TIMEOUT 120)
endif()
