# The drawn button pictures, offscreen.
if(TARGET tq_pictures)
  tq_add_test(button_pictures_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/button_pictures_test.cpp
    LIBS tq_pictures TIMEOUT 30)
endif()
