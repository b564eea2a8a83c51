# A workspace's damaged or cut chart section read, given a study and written again, in the real
# main frame with the charts.
if(TARGET tq_app AND TARGET tq_chart AND TARGET tq_host)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(chart_damaged_sections_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_damaged_sections_test.cpp
    LIBS tq_app tq_host tq_chart Qt6::Test LABELS app TIMEOUT 120)
endif()
