# A sheet's imported headings through the whole program's save and, in a fresh process, its open.
if(TARGET tq_app AND TARGET tq_chart AND TARGET tq_sheets AND TARGET tq_host)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(sheet_headings_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/sheet_headings_test.cpp
    LIBS tq_app tq_host tq_chart tq_sheets dravix Qt6::Test LABELS app TIMEOUT 120)
endif()
