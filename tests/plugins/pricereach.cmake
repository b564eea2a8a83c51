# The price-projection chart-study plug-in: levels, texts, rows, drawing, its block, the level
# profiles and the settings dialog.
if(TARGET pricereach_model)
  tq_add_test(pricereach_study_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pricereach_study_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_plugin_host.h
    LIBS pricereach_model TIMEOUT 60)
  target_include_directories(pricereach_study_test PRIVATE ${PROJECT_SOURCE_DIR}/plugins/pricereach)
  target_sources(pricereach_study_test PRIVATE ${PROJECT_SOURCE_DIR}/plugins/pricereach/pricereach_dlg.cpp)
endif()
if(TARGET pricereach)
  foreach(t plugin_conformance_test plugin_display_doc_test)
    if(TARGET ${t})
      add_dependencies(${t} pricereach)
    endif()
  endforeach()
endif()
