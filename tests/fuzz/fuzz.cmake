# Each fuzz target's corpus replayed as an ordinary test (no libFuzzer needed).
include(${PROJECT_SOURCE_DIR}/fuzz/targets.cmake)
foreach(target IN LISTS TQ_FUZZ_TARGETS)
  set(_libs ${TQ_FUZZ_LIBS_${target}})
  set(_ready ON)
  foreach(lib IN LISTS _libs)
    if(NOT TARGET ${lib})
      set(_ready OFF)
    endif()
  endforeach()
  list(TRANSFORM TQ_FUZZ_SOURCES_${target} PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE _sources)
  if(_ready)
    tq_add_test(fuzz_${target}_replay
      SOURCES ${PROJECT_SOURCE_DIR}/fuzz/${target}.cpp ${_sources} ${CMAKE_CURRENT_LIST_DIR}/replay_test.cpp
      LIBS ${_libs} Qt6::Widgets GUI)
    target_include_directories(fuzz_${target}_replay PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(fuzz_${target}_replay PRIVATE
      TQ_FUZZ_CORPUS="${PROJECT_SOURCE_DIR}/fuzz/corpus/${target}" TQ_FUZZ_DIR="${PROJECT_SOURCE_DIR}/fuzz")
  endif()
endforeach()
