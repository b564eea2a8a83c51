# The equivolume display plug-in: box widths, positions and bodies, and the plug-in's block.
if(TARGET boxvolume_model)
  tq_add_test(boxvolume_build_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/boxvolume_build_test.cpp
    LIBS boxvolume_model TIMEOUT 60)
endif()
if(TARGET boxvolume AND TARGET tq_plugin_sdk)
  tq_add_test(boxvolume_plugin_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/boxvolume_plugin_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_plugin_host.h
    LIBS tq_plugin_sdk Qt6::Widgets ${CMAKE_DL_LIBS} TIMEOUT 120)
  target_compile_definitions(boxvolume_plugin_test PRIVATE TQ_PROGRAM_PLUGIN_DIR="${TQ_PLUGIN_DIR}")
  add_dependencies(boxvolume_plugin_test boxvolume)
  foreach(t plugin_conformance_test plugin_display_doc_test)
    if(TARGET ${t})
      add_dependencies(${t} boxvolume)
    endif()
  endforeach()
endif()
