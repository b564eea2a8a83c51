# The plug-in boundary headers.
if(TARGET tq_plugin_sdk AND TARGET tq_marketdata)
  tq_add_test(plugin_sdk_header_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdk_header_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sdk_header_c_check.c
    LIBS tq_plugin_sdk tq_marketdata TIMEOUT 60)
endif()
