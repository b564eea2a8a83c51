# The bid/ask tick chart plug-in: its column walk and scale, and the plug-in's exports and block.
if(TARGET spreadbars_model)
  tq_add_test(spreadbars_build_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/spreadbars_build_test.cpp
    LIBS spreadbars_model TIMEOUT 60)
endif()
if(TARGET spreadbars AND TARGET tq_plugin_sdk)
  tq_add_test(spreadbars_plugin_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/spreadbars_plugin_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_plugin_host.h
    LIBS tq_plugin_sdk Qt6::Widgets ${CMAKE_DL_LIBS} TIMEOUT 120)
  target_compile_definitions(spreadbars_plugin_test PRIVATE TQ_PROGRAM_PLUGIN_DIR="${TQ_PLUGIN_DIR}")
  add_dependencies(spreadbars_plugin_test spreadbars)
  foreach(t plugin_conformance_test plugin_display_doc_test)
    if(TARGET ${t})
      add_dependencies(${t} spreadbars)
    endif()
  endforeach()
endif()
if(TARGET spreadbars AND TARGET tq_display_kit)
  set(tq_spreadbars_dir ${PROJECT_SOURCE_DIR}/plugins/spreadbars)
  tq_add_test(spreadbars_wnd_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/spreadbars_wnd_test.cpp ${tq_spreadbars_dir}/spreadbars_wnd.cpp
            ${tq_spreadbars_dir}/spreadbars_props_dlg.cpp
    LIBS spreadbars_model tq_display_kit tq_util Qt6::Widgets TIMEOUT 60)
  target_include_directories(spreadbars_wnd_test PRIVATE ${tq_spreadbars_dir})
endif()
