# The secure internet kit, tested through its C interface only.
if(TARGET ornel2)
  if(NOT TARGET tq_kit_peers)
    add_library(tq_kit_peers STATIC ${CMAKE_CURRENT_LIST_DIR}/kit_peers.cpp ${CMAKE_CURRENT_LIST_DIR}/kit_peers.h)
    target_link_libraries(tq_kit_peers PUBLIC tq_test_support ornel2)
  endif()
  foreach(name object xml netdial)
    tq_add_test(kit_${name}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/kit_${name}_test.cpp LIBS tq_kit_peers
      LABELS tsan)
  endforeach()
  # These start nginx or pure-ftpd on 127.0.0.1.
  foreach(name http grid ftp)
    tq_add_test(kit_${name}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/kit_${name}_test.cpp LIBS tq_kit_peers
      LABELS tsan TIMEOUT 180)
  endforeach()
endif()
