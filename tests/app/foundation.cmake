# Foundation: shared helpers (app/util) and the application's start-up and shut-down.
if(TARGET tq_util)
  tq_add_test(text_record_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/util/text_record_test.cpp LIBS tq_util TIMEOUT 60)
endif()
