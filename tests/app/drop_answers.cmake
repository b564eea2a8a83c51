# Every window of the program answers a drop as a copy: what a drag brings is never taken from
# where it came.
if(TARGET tq_app AND TARGET tq_chart AND TARGET tq_sheets AND TARGET tq_host AND TARGET tq_formula_ui)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(drop_answers_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/drop_answers_test.cpp
    LIBS tq_app tq_host tq_chart tq_sheets tq_formula_ui dravix Qt6::Test LABELS app TIMEOUT 300)
  target_compile_definitions(drop_answers_test PRIVATE TQ_PROGRAM_PLUGIN_DIR="${TQ_PLUGIN_DIR}")
  add_dependencies(drop_answers_test boxvolume)
endif()
