# The plug-in boundary headers.
if(TARGET tq_plugin_sdk AND TARGET tq_marketdata)
  tq_add_test(plugin_sdk_header_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdk_header_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sdk_header_c_check.c
    LIBS tq_plugin_sdk tq_marketdata TIMEOUT 60)
endif()
# The display kit every display plug-in links.
if(TARGET tq_display_kit)
  tq_add_test(display_kit_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/display_kit_test.cpp
    LIBS tq_display_kit TIMEOUT 60)
  target_compile_definitions(display_kit_test PRIVATE
    TQ_DEFAULT_SOUND="${PROJECT_SOURCE_DIR}/app/sounds/Default.wav")
endif()
# Price texts and axes of every price type at every size (header only: cheap under the sanitizers).
if(TARGET tq_plugin_sdk)
  tq_add_test(plugin_price_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/price_text_test.cpp
    LIBS tq_plugin_sdk TIMEOUT 60)
endif()
