# The first start's workspace: fitted beside the tool windows, and the user's copy of it holds
# that fitted layout, which the recent list opens again as the first start showed it. The whole
# program in the test's process on a screen of a set size (its own process: the screen is chosen
# before the application starts).
if(TARGET tq_app AND TARGET tq_chart AND TARGET tq_sheets AND TARGET tq_formula_ui AND TARGET tq_host)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(first_start_layout_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/first_start_layout_test.cpp
    LIBS tq_app tq_host tq_chart tq_sheets tq_formula_ui dravix Qt6::Test LABELS app TIMEOUT 120)
endif()
