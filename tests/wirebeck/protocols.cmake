# wirebeck protocol clients, dial-up and the data coder.
if(TARGET wirebeck)
  if(NOT TARGET tq_proto_peers)
    add_library(tq_proto_peers STATIC ${CMAKE_CURRENT_LIST_DIR}/proto_peers.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/proto_peers.h)
    target_link_libraries(tq_proto_peers PUBLIC tq_test_support Qt6::Network)
  endif()
  # The data coder, the network coder and dial-up need no peer.
  foreach(name coding netcode netdial)
    tq_add_test(proto_${name}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/proto_${name}_test.cpp LIBS wirebeck)
  endforeach()
  # The protocol clients talk to real servers the tests start on 127.0.0.1.
  foreach(name http ftp smtp pop nntp telnet remote_exec)
    tq_add_test(proto_${name}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/proto_${name}_test.cpp
                LIBS wirebeck tq_proto_peers TIMEOUT 120)
  endforeach()
endif()
