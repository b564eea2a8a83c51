# wirebeck protocol clients, dial-up and the data coder.
if(TARGET wirebeck)
  tq_add_test(proto_coding_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/proto_coding_test.cpp LIBS wirebeck)
endif()
