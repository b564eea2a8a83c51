# The symbol and interval bar's Properties dialog.
if(TARGET tq_app)
  tq_add_test(sym_intv_properties_dlg_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/sym_intv_properties_dlg_test.cpp
    LIBS tq_app TIMEOUT 60)
endif()
