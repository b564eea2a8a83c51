# Tests of the wirebeck socket core and socket components.
tq_add_test(wirebeck_core_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_buffer_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/core_binding_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/core_local_file_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/core_send_queue_test.cpp
  LIBS wirebeck Qt6::Core GTest::gtest TIMEOUT 60)
tq_add_test(wirebeck_core_tcp_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_tcp_test.cpp
  LIBS wirebeck tq_test_support GTest::gtest LABELS tsan TIMEOUT 120)
tq_add_test(wirebeck_core_daemon_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_daemon_test.cpp
  LIBS wirebeck GTest::gtest TIMEOUT 120)
tq_add_test(wirebeck_core_datagram_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_datagram_test.cpp
  LIBS wirebeck GTest::gtest TIMEOUT 120)
tq_add_test(wirebeck_core_ipinfo_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_ipinfo_test.cpp
  LIBS wirebeck GTest::gtest TIMEOUT 120)
tq_add_test(wirebeck_core_select_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_select_test.cpp
  LIBS wirebeck tq_test_support GTest::gtest TIMEOUT 120)
