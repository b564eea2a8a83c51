# The plug-in host, the plug-in boundary and the plug-ins. Test-only plug-in libraries are built
# beside the tests (never into the program's Plugins folder); tests copy them into their home.
# The alert sound tests look at the sound effect a window plays.
find_package(Qt6 REQUIRED COMPONENTS Multimedia)
if(TARGET tq_host AND TARGET tq_plugin_sdk)
  set(TQ_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/tests/testplugins)
  foreach(fixture recording_alert test_display not_a_plugin test_fields)
    add_library(tqtest_${fixture} MODULE ${CMAKE_CURRENT_LIST_DIR}/fixtures/${fixture}.cpp)
    set_target_properties(tqtest_${fixture} PROPERTIES PREFIX "" OUTPUT_NAME ${fixture}
      LIBRARY_OUTPUT_DIRECTORY ${TQ_TEST_PLUGIN_DIR} CXX_VISIBILITY_PRESET hidden)
    target_link_libraries(tqtest_${fixture} PRIVATE tq_plugin_sdk Qt6::Widgets)
  endforeach()

  tq_add_test(plugin_registry_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugin_registry_test.cpp ${CMAKE_CURRENT_LIST_DIR}/plugin_test_support.h
    LIBS tq_host TIMEOUT 120)
  tq_add_test(plugin_display_doc_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/display_doc_test.cpp ${CMAKE_CURRENT_LIST_DIR}/plugin_test_support.h
    LIBS tq_app tq_host TIMEOUT 120)
  tq_add_test(plugin_manager_dialog_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugins_dlg_test.cpp ${CMAKE_CURRENT_LIST_DIR}/plugin_test_support.h
    LIBS tq_host TIMEOUT 120)
  tq_add_test(plugin_conformance_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugin_conformance_test.cpp
    LIBS tq_plugin_sdk Qt6::Widgets Qt6::Multimedia TIMEOUT 120)
  target_compile_definitions(plugin_conformance_test PRIVATE
    TQ_DEFAULT_SOUND="${PROJECT_SOURCE_DIR}/app/sounds/Default.wav")
  foreach(t plugin_registry_test plugin_display_doc_test plugin_manager_dialog_test plugin_conformance_test)
    target_compile_definitions(${t} PRIVATE TQ_TEST_PLUGIN_DIR="${TQ_TEST_PLUGIN_DIR}"
      TQ_PROGRAM_PLUGIN_DIR="${TQ_PLUGIN_DIR}")
    add_dependencies(${t} tqtest_recording_alert tqtest_test_display tqtest_not_a_plugin tqtest_test_fields)
  endforeach()
  if(TARGET tribreak)
    add_dependencies(plugin_conformance_test tribreak)
    add_dependencies(plugin_display_doc_test tribreak)
  endif()
  # The document tests open the room's and the equivolume plug-in's windows too (declared here:
  # the plug-ins' own test files are read before this one).
  foreach(display roombeam boxvolume)
    if(TARGET ${display})
      add_dependencies(plugin_display_doc_test ${display})
    endif()
  endforeach()
  foreach(display xogrid boxvolume profilebars)
    if(TARGET ${display})
      add_dependencies(plugin_conformance_test ${display})
    endif()
  endforeach()
endif()
if(TARGET tribreak_model)
  tq_add_test(tribreak_build_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tribreak_build_test.cpp
    LIBS tribreak_model tq_display_kit TIMEOUT 60)
endif()
# The chart displays' properties dialogs, built from their sources.
if(TARGET tribreak_model AND TARGET xogrid_model AND TARGET tapetones_model AND TARGET spreadbars_model
   AND TARGET tq_display_kit)
  set(tq_plugins_dir ${PROJECT_SOURCE_DIR}/plugins)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(display_dialogs_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/display_dialogs_test.cpp ${tq_plugins_dir}/tribreak/tribreak_props_dlg.cpp
            ${tq_plugins_dir}/xogrid/xogrid_props_dlg.cpp ${tq_plugins_dir}/tapetones/tapetones_dialogs.cpp
            ${tq_plugins_dir}/spreadbars/spreadbars_props_dlg.cpp
    LIBS tribreak_model xogrid_model tapetones_model spreadbars_model tq_display_kit Qt6::Widgets Qt6::Test TIMEOUT 60)
  target_include_directories(display_dialogs_test PRIVATE ${tq_plugins_dir}/tribreak ${tq_plugins_dir}/xogrid
    ${tq_plugins_dir}/tapetones ${tq_plugins_dir}/spreadbars)
  target_compile_definitions(display_dialogs_test PRIVATE
    TQ_DEFAULT_SOUND="${PROJECT_SOURCE_DIR}/app/sounds/Default.wav")
endif()
# The price axes of the chart display plug-ins over forex, cents, penny, stock and bond series.
if(TARGET tribreak AND TARGET xogrid AND TARGET boxvolume AND TARGET profilebars AND TARGET tq_plugin_sdk)
  tq_add_test(display_axis_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/display_axis_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_plugin_host.h
    LIBS tq_plugin_sdk Qt6::Widgets ${CMAKE_DL_LIBS} TIMEOUT 120)
  target_compile_definitions(display_axis_test PRIVATE TQ_PROGRAM_PLUGIN_DIR="${TQ_PLUGIN_DIR}")
  add_dependencies(display_axis_test tribreak xogrid boxvolume profilebars)
endif()
