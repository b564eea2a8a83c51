tq_add_test(size_class_regions_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/size_class_regions_test.cpp LABELS tsan)
