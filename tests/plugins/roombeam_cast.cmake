# Casts between two room windows of the built plug-in through the program's registry, its links
# and charts, the room directory server and the remote file store on a real FTP server.
if(TARGET roombeam AND TARGET tq_host AND TARGET tq_chart AND TARGET dravix AND TARGET tq_room_directory)
  tq_add_test(roombeam_cast_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/roombeam_cast_test.cpp
    LIBS tq_app tq_host tq_chart dravix tq_room_directory TIMEOUT 240)
  target_compile_definitions(roombeam_cast_test PRIVATE TQ_PROGRAM_PLUGIN_DIR="${TQ_PLUGIN_DIR}"
    TQ_TEST_PLUGIN_DIR="${CMAKE_BINARY_DIR}/tests/testplugins")
  add_dependencies(roombeam_cast_test roombeam)
endif()
