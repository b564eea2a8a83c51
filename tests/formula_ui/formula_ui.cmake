# The formula and alert dialogs, driven offscreen through their control ids.
if(TARGET tq_formula_ui)
  tq_add_test(formula_ui_test GUI SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/formula_panel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/alert_dialogs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/study_dialogs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/easy_alerts_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/criteria_dialogs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/formula_library_buttons_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/formula_ui_install_test.cpp
    LIBS tq_formula_ui Qt6::Test)
endif()
