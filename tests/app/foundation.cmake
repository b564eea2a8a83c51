# Foundation: shared helpers (app/util) and the application's start-up and shut-down.
if(TARGET tq_util)
  tq_add_test(text_record_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/util/text_record_test.cpp LIBS tq_util TIMEOUT 60)
endif()
if(TARGET tq_util)
  tq_add_test(debug_log_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/util/debug_log_test.cpp LIBS tq_util TIMEOUT 60)
  tq_add_test(message_boxes_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/util/message_boxes_test.cpp LIBS tq_util TIMEOUT 60)
endif()
