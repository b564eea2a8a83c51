# Study model: parameters, price fields, type table and factory, scale, chart-file blocks.
tq_add_test(studies_model_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/study_param_test.cpp ${CMAKE_CURRENT_LIST_DIR}/study_scale_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/study_blocks_test.cpp ${CMAKE_CURRENT_LIST_DIR}/study_drawing_test.cpp
  LIBS tq_studies
  GUI
  TIMEOUT 60)

# The price study over the simulated market (manual delivery), drawn offscreen.
tq_add_test(studies_price_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/price_study_test.cpp
  LIBS tq_studies dravix
  GUI
  LABELS tsan
  TIMEOUT 120)

# Drawing tools: geometry, hit tests, placement, the price magnet and their chart-file blocks.
tq_add_test(studies_line_tool_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/line_tool_test.cpp ${CMAKE_CURRENT_LIST_DIR}/line_geometry_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bar_timeline_test.cpp
  LIBS tq_studies
  GUI
  TIMEOUT 60)

# The drawing tools' property sheet, offscreen.
find_package(Qt6 REQUIRED COMPONENTS Test)
tq_add_test(studies_line_tool_sheet_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/line_tool_sheet_test.cpp
  LIBS tq_studies Qt6::Test
  GUI
  TIMEOUT 60)

# The indicator studies: blocks, expressions, values against textbook definitions, drawing.
tq_add_test(studies_indicator_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/indicator_studies_test.cpp
  LIBS tq_studies dravix Qt6::Test
  GUI
  TIMEOUT 120)
