# The e-mail alert plug-in: message composition, the SMTP client against a real aiosmtpd, the
# queue and worker, the dialog, and the plug-in loaded through its export names.
if(TARGET postnotice_core)
  tq_add_test(postnotice_message_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/postnotice_message_test.cpp
    LIBS postnotice_core TIMEOUT 60)
  tq_add_test(postnotice_smtp_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/postnotice_smtp_test.cpp
    LIBS postnotice_core ${CMAKE_DL_LIBS} LABELS tsan TIMEOUT 240)
  add_dependencies(postnotice_smtp_test postnotice)
endif()
if(TARGET postnotice_core AND TARGET tq_host)
  tq_add_test(postnotice_host_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/postnotice_host_test.cpp
    LIBS tq_host postnotice_core TIMEOUT 120)
  add_dependencies(postnotice_host_test postnotice)
endif()
