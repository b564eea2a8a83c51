# The feed as display plug-ins see it, over the simulated market.
if(TARGET tq_host AND TARGET dravix AND TARGET tq_marketdata)
  tq_add_test(plugin_feed_ticks_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugin_feed_ticks_test.cpp
    LIBS tq_host tq_marketdata dravix)
endif()
# The chart display plug-ins over a tick interval, through the host's feed interface.
if(TARGET tq_host AND TARGET dravix AND TARGET tq_marketdata AND TARGET tribreak AND TARGET xogrid
   AND TARGET boxvolume AND TARGET profilebars)
  tq_add_test(plugin_tick_display_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugin_tick_display_test.cpp
    LIBS tq_host tq_marketdata dravix tq_plugin_sdk Qt6::Widgets ${CMAKE_DL_LIBS} TIMEOUT 120)
  target_compile_definitions(plugin_tick_display_test PRIVATE TQ_PROGRAM_PLUGIN_DIR="${TQ_PLUGIN_DIR}")
  add_dependencies(plugin_tick_display_test tribreak xogrid boxvolume profilebars)
endif()
