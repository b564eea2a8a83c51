# The plug-in and web-link items of every menu show their images.
tq_add_test(menu_images_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/menu_images_test.cpp
  LIBS tq_app tq_sheets tq_host tq_test_stand_in_doc GUI LABELS app TIMEOUT 60)
