# Host windows: the Level II book, document and file; the Level II window over the simulated
# market.
if(TARGET tq_host)
  tq_add_test(level_ii_book_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/level_ii_book_test.cpp LIBS tq_host)
  tq_add_test(lii_doc_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/lii_doc_test.cpp LIBS tq_host)
endif()
if(TARGET tq_host AND TARGET dravix)
  tq_add_test(lii_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/lii_window_test.cpp LIBS tq_host dravix GUI)
endif()
# Alt+letter in the dialogs with multi-line and formula boxes.
if(TARGET tq_host)
  tq_add_test(dialog_keys_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_keys_test.cpp LIBS tq_host Qt6::Test TIMEOUT 60)
endif()
