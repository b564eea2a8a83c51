# The notepad: its rich-text reader and writer, the "[Notepad]" record, and the window with its
# format bar saved and reopened through a real workspace.
if(TARGET tq_host)
  find_package(Qt6 REQUIRED COMPONENTS PrintSupport)
  tq_add_test(rtf_codec_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtf_codec_test.cpp LIBS tq_host)
  tq_add_test(notepad_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/notepad_test.cpp LIBS tq_app tq_host Qt6::Test Qt6::PrintSupport)
endif()
# The web links library and its two dialogs.
if(TARGET tq_host)
  tq_add_test(web_link_list_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/web_link_list_test.cpp LIBS tq_app tq_host)
endif()
# Link tiles: the "[Link]" section, where a click leads, and the tile window.
if(TARGET tq_host)
  tq_add_test(link_tile_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_tile_test.cpp LIBS tq_host Qt6::Test)
endif()
