tq_add_test(dravix_client_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dravix_client_test.cpp LIBS dravix)
tq_add_test(dravix_sets_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dravix_sets_test.cpp LIBS dravix tq_sim_market)
tq_add_test(dravix_threads_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dravix_threads_test.cpp LIBS dravix LABELS tsan)
tq_add_test(dravix_set_arena_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dravix_set_arena_test.cpp LIBS dravix LABELS tsan)
