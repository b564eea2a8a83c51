# The market profile display plug-in: periods, segments and letters, and the plug-in's block.
if(TARGET profilebars_model)
  tq_add_test(profilebars_build_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/profilebars_build_test.cpp
    LIBS profilebars_model TIMEOUT 60)
endif()
if(TARGET profilebars AND TARGET profilebars_model AND TARGET tq_plugin_sdk)
  tq_add_test(profilebars_plugin_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/profilebars_plugin_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_plugin_host.h
    LIBS tq_plugin_sdk profilebars_model Qt6::Widgets ${CMAKE_DL_LIBS} TIMEOUT 120)
  target_compile_definitions(profilebars_plugin_test PRIVATE TQ_PROGRAM_PLUGIN_DIR="${TQ_PLUGIN_DIR}")
  add_dependencies(profilebars_plugin_test profilebars)
  foreach(t plugin_conformance_test plugin_display_doc_test)
    if(TARGET ${t})
      add_dependencies(${t} profilebars)
    endif()
  endforeach()
endif()
