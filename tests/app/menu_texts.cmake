# The menus' texts, letters and keys in the whole program, and Alt+F, O on its menu bar.
if(TARGET tq_app AND TARGET tq_chart AND TARGET tq_sheets AND TARGET tq_formula_ui AND TARGET tq_host)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(menu_texts_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/menu_texts_test.cpp
    LIBS tq_app tq_host tq_chart tq_sheets tq_formula_ui dravix Qt6::Test LABELS app TIMEOUT 120)
endif()
