# View > Customize...: user toolbars, dropped commands, the bars' menu and the stored buttons,
# through the real main frame.
find_package(Qt6 REQUIRED COMPONENTS Test)
tq_add_test(toolbar_customize_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/toolbar_customize_test.cpp
  LIBS tq_app tq_test_stand_in_doc Qt6::Test GUI LABELS app TIMEOUT 60)
