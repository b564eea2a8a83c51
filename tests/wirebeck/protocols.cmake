# wirebeck protocol clients, dial-up and the data coder.
if(TARGET wirebeck)
  if(NOT TARGET tq_proto_peers)
    add_library(tq_proto_peers STATIC ${CMAKE_CURRENT_LIST_DIR}/proto_peers.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/proto_peers.h)
    target_link_libraries(tq_proto_peers PUBLIC tq_test_support Qt6::Network)
  endif()
  tq_add_test(proto_coding_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/proto_coding_test.cpp LIBS wirebeck)
  tq_add_test(proto_http_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/proto_http_test.cpp
              LIBS wirebeck tq_proto_peers TIMEOUT 120)
endif()
if(TARGET wirebeck)
  tq_add_test(proto_ftp_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/proto_ftp_test.cpp
              LIBS wirebeck tq_proto_peers TIMEOUT 120)
endif()
if(TARGET wirebeck)
  tq_add_test(proto_smtp_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/proto_smtp_test.cpp
              LIBS wirebeck tq_proto_peers TIMEOUT 120)
endif()
if(TARGET wirebeck)
  tq_add_test(proto_pop_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/proto_pop_test.cpp
              LIBS wirebeck tq_proto_peers TIMEOUT 120)
endif()
if(TARGET wirebeck)
  tq_add_test(proto_nntp_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/proto_nntp_test.cpp
              LIBS wirebeck tq_proto_peers TIMEOUT 120)
endif()
if(TARGET wirebeck)
  tq_add_test(proto_telnet_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/proto_telnet_test.cpp
              LIBS wirebeck tq_proto_peers TIMEOUT 120)
endif()
if(TARGET wirebeck)
  tq_add_test(proto_remote_exec_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/proto_remote_exec_test.cpp
              LIBS wirebeck tq_proto_peers TIMEOUT 120)
endif()
if(TARGET wirebeck)
  tq_add_test(proto_netcode_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/proto_netcode_test.cpp LIBS wirebeck)
endif()
if(TARGET wirebeck)
  tq_add_test(proto_netdial_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/proto_netdial_test.cpp LIBS wirebeck)
endif()
