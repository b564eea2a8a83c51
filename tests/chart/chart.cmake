# Chart window tests: the document and its file section, the view's layout, coordinates and
# painting over the simulated market.
if(TARGET tq_chart)
  tq_add_test(chart_doc_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_doc_test.cpp
    LIBS tq_chart)
endif()
if(TARGET tq_chart AND TARGET dravix)
  tq_add_test(chart_view_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_view_test.cpp
    LIBS tq_app tq_chart dravix GUI)
endif()
if(TARGET tq_chart AND TARGET dravix)
  tq_add_test(chart_template_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_template_test.cpp
    LIBS tq_chart dravix Qt6::Test GUI)
endif()
