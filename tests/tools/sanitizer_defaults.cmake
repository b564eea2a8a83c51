# What the sanitized programs unload: the program's own plug-ins unload (their leaks are still
# reported), a system library the leak suppressions name stays loaded to the end.
if(TQ_ASAN AND TARGET postnotice)
  tq_add_test(sanitizer_defaults_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults_test.cpp
    LIBS ${CMAKE_DL_LIBS} LABELS tools TIMEOUT 60)
  add_dependencies(sanitizer_defaults_test postnotice)
endif()
