# The simple-alert window (document, .sa block, tree, firing) and its line-alert and alert-link
# dialogs, offscreen.
if(TARGET tq_formula_ui)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(simple_alerts_test GUI SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/simple_alert_doc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/simple_alert_view_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/alert_line_dialogs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/simple_alert_workspace_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/line_alert_check_test.cpp
    LIBS tq_app tq_formula_ui Qt6::Test)
endif()
