# The plug-in host, the plug-in boundary and the plug-ins. Test-only plug-in libraries are built
# beside the tests (never into the program's Plugins folder); tests copy them into their home.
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
    LIBS tq_host TIMEOUT 120)
  tq_add_test(plugin_manager_dialog_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugins_dlg_test.cpp ${CMAKE_CURRENT_LIST_DIR}/plugin_test_support.h
    LIBS tq_host TIMEOUT 120)
  tq_add_test(plugin_conformance_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugin_conformance_test.cpp
    LIBS tq_plugin_sdk Qt6::Widgets TIMEOUT 120)
  foreach(t plugin_registry_test plugin_display_doc_test plugin_manager_dialog_test plugin_conformance_test)
    target_compile_definitions(${t} PRIVATE TQ_TEST_PLUGIN_DIR="${TQ_TEST_PLUGIN_DIR}"
      TQ_PROGRAM_PLUGIN_DIR="${TQ_PLUGIN_DIR}")
    add_dependencies(${t} tqtest_recording_alert tqtest_test_display tqtest_not_a_plugin tqtest_test_fields)
  endforeach()
  if(TARGET tribreak)
    add_dependencies(plugin_conformance_test tribreak)
    add_dependencies(plugin_display_doc_test tribreak)
  endif()
endif()
if(TARGET tribreak_model)
  tq_add_test(tribreak_build_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tribreak_build_test.cpp
    LIBS tribreak_model tq_display_kit TIMEOUT 60)
endif()
