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
  # A module's profile file: generated keys and values through set, save and read.
  tq_add_test(private_profile_settings_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/private_profile_settings_test.cpp
    LIBS tq_display_kit TIMEOUT 60)
  # A library over the kit that the test loads and unloads as the host does a plug-in.
  add_library(tq_test_profile_reader MODULE ${CMAKE_CURRENT_LIST_DIR}/profile_reader_module.cpp)
  set_target_properties(tq_test_profile_reader PROPERTIES PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin CXX_VISIBILITY_PRESET hidden)
  target_link_libraries(tq_test_profile_reader PRIVATE tq_display_kit)
  add_dependencies(display_kit_test tq_test_profile_reader)
  target_compile_definitions(display_kit_test PRIVATE
    TQ_PROFILE_READER="$<TARGET_FILE:tq_test_profile_reader>")
endif()
# Price texts and axes of every price type at every size (header only: cheap under the sanitizers).
if(TARGET tq_plugin_sdk)
  tq_add_test(plugin_price_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/price_text_test.cpp
    LIBS tq_plugin_sdk TIMEOUT 60)
endif()
