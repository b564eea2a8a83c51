# A toolbar button dragged in the Customize sheet through Qt's own drag loop: Escape keeps it,
# let go off the bars removes it, let go on a bar moves it.
find_package(Qt6 REQUIRED COMPONENTS Test)
tq_add_test(toolbar_drag_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/toolbar_drag_test.cpp
  LIBS tq_app tq_test_stand_in_doc Qt6::Test GUI LABELS app TIMEOUT 60)
