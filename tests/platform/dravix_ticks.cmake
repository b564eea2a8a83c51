tq_add_test(dravix_ticks_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dravix_ticks_test.cpp LIBS dravix)
