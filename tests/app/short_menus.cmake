# The menu bar's short (recently used) menus in the real main frame.
find_package(Qt6 REQUIRED COMPONENTS Test)
tq_add_test(short_menus_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/short_menus_test.cpp
  LIBS tq_app tq_test_stand_in_doc Qt6::Test GUI LABELS app TIMEOUT 60)
