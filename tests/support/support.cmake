tq_add_test(test_support_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_support_test.cpp)
