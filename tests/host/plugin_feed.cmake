# The feed as display plug-ins see it, over the simulated market.
if(TARGET tq_host AND TARGET dravix AND TARGET tq_marketdata)
  tq_add_test(plugin_feed_ticks_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugin_feed_ticks_test.cpp
    LIBS tq_host tq_marketdata dravix)
endif()
