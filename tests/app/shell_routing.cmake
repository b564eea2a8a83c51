# Command routing through the active window, and what a new user meets in the first minutes.
find_package(Qt6 REQUIRED COMPONENTS Test)
tq_add_test(shell_routing_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_routing_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_frame_commands_test.cpp
  LIBS tq_app tq_test_stand_in_doc Qt6::Test GUI LABELS app TIMEOUT 60)
tq_add_test(shell_first_use_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_first_use_test.cpp
  LIBS tq_app tq_test_stand_in_doc Qt6::Test GUI LABELS app TIMEOUT 60)
if(TARGET tq-dataservice-sim)
  add_dependencies(shell_first_use_test tq-dataservice-sim)
endif()
