# The broadcast room plug-in: its user-list file and records, the room protocol between plug-in
# instances, a hostile member and the directory server on 127.0.0.1, and the plug-in itself.
if(TARGET roombeam_core)
  tq_add_test(roombeam_records_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/roombeam_records_test.cpp
    LIBS roombeam_core TIMEOUT 60)
endif()
if(TARGET roombeam_core AND TARGET tq_room_directory)
  tq_add_test(roombeam_room_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/roombeam_room_test.cpp
    LIBS roombeam_core tq_room_directory TIMEOUT 120)
endif()
if(TARGET roombeam_core AND TARGET tq_room_directory)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(roombeam_window_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/roombeam_window_test.cpp
    LIBS roombeam_core tq_room_directory Qt6::Test TIMEOUT 120)
endif()
if(TARGET roombeam AND TARGET tq_plugin_sdk)
  tq_add_test(roombeam_plugin_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/roombeam_plugin_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_plugin_host.h
    LIBS tq_plugin_sdk Qt6::Widgets ${CMAKE_DL_LIBS} TIMEOUT 120)
  target_compile_definitions(roombeam_plugin_test PRIVATE TQ_PROGRAM_PLUGIN_DIR="${TQ_PLUGIN_DIR}")
  add_dependencies(roombeam_plugin_test roombeam)
endif()
