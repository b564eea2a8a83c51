tq_add_test(formula_parser_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser_test.cpp ${CMAKE_CURRENT_LIST_DIR}/scanner_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/catalog_test.cpp
  LIBS tq_formula)
