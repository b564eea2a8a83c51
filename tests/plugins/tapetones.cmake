# The time-and-sales tape with tones: its rules and tones against a recording MIDI port, and the
# plug-in loaded as the host loads it.
if(TARGET tapetones_model)
  tq_add_test(tapetones_model_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tapetones_model_test.cpp
    LIBS tapetones_model TIMEOUT 60)
endif()
if(TARGET tapetones AND TARGET tq_plugin_sdk)
  tq_add_test(tapetones_plugin_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tapetones_plugin_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_plugin_host.h
    LIBS tq_plugin_sdk Qt6::Widgets ${CMAKE_DL_LIBS} TIMEOUT 120)
  target_compile_definitions(tapetones_plugin_test PRIVATE TQ_PROGRAM_PLUGIN_DIR="${TQ_PLUGIN_DIR}")
  add_dependencies(tapetones_plugin_test tapetones)
  foreach(t plugin_conformance_test plugin_display_doc_test)
    if(TARGET ${t})
      add_dependencies(${t} tapetones)
    endif()
  endforeach()
endif()
if(TARGET tapetones AND TARGET tq_display_kit)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  set(tq_tape_dir ${PROJECT_SOURCE_DIR}/plugins/tapetones)
  tq_add_test(tapetones_wnd_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tapetones_wnd_test.cpp ${tq_tape_dir}/tapetones_wnd.cpp
            ${tq_tape_dir}/tapetones_dialogs.cpp ${tq_tape_dir}/rtmidi_port.cpp
    LIBS tapetones_model tq_display_kit Qt6::Widgets Qt6::Test PkgConfig::RTMIDI PkgConfig::ALSA TIMEOUT 60)
  target_include_directories(tapetones_wnd_test PRIVATE ${tq_tape_dir})
endif()
