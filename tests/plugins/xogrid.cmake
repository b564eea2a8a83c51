# The point-and-figure display plug-in: its column construction and pattern test.
if(TARGET xogrid_model)
  tq_add_test(xogrid_build_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/xogrid_build_test.cpp
    LIBS xogrid_model TIMEOUT 60)
endif()
find_package(Qt6 REQUIRED COMPONENTS Multimedia)
if(TARGET xogrid AND TARGET tq_plugin_sdk)
  tq_add_test(xogrid_plugin_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/xogrid_plugin_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_plugin_host.h
    LIBS tq_plugin_sdk Qt6::Widgets Qt6::Multimedia ${CMAKE_DL_LIBS} TIMEOUT 120)
  target_compile_definitions(xogrid_plugin_test PRIVATE TQ_PROGRAM_PLUGIN_DIR="${TQ_PLUGIN_DIR}"
    TQ_DEFAULT_SOUND="${PROJECT_SOURCE_DIR}/app/sounds/Default.wav")
  add_dependencies(xogrid_plugin_test xogrid)
  if(TARGET plugin_conformance_test)
    add_dependencies(plugin_conformance_test xogrid)
  endif()
  if(TARGET plugin_display_doc_test)
    add_dependencies(plugin_display_doc_test xogrid)
  endif()
endif()
