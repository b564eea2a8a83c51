# The publish/subscribe store, its names, content download and table of contents, the explorer
# window and its dialogs. The store tests run a real FTP(S) server (pure-ftpd) on 127.0.0.1.
if(TARGET tq_host)
  tq_add_test(remote_store_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_store_test.cpp
    LIBS tq_host TIMEOUT 180)
endif()
if(TARGET tq_host)
  tq_add_test(pubsub_toc_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pubsub_toc_test.cpp
    LIBS tq_host Qt6::Network TIMEOUT 120)
endif()
if(TARGET tq_host)
  tq_add_test(store_task_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/store_task_test.cpp
    LIBS tq_host TIMEOUT 60)
endif()
if(TARGET tq_host)
  tq_add_test(explorer_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/explorer_test.cpp
    LIBS tq_app tq_host TIMEOUT 180)
endif()
if(TARGET tq_host)
  tq_add_test(publishing_dialogs_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/publishing_dialogs_test.cpp
    LIBS tq_host Qt6::Test TIMEOUT 120)
endif()
# The Chart menu's picture commands follow the active window.
if(TARGET tq_host)
  tq_add_test(chart_picture_commands_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_picture_commands_test.cpp
    LIBS tq_host dravix TIMEOUT 60)
endif()
