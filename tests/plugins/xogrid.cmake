# The point-and-figure display plug-in: its column construction and pattern test.
if(TARGET xogrid_model)
  tq_add_test(xogrid_build_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/xogrid_build_test.cpp
    LIBS xogrid_model TIMEOUT 60)
endif()
