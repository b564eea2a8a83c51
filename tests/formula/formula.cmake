tq_add_test(formula_parser_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser_test.cpp ${CMAKE_CURRENT_LIST_DIR}/scanner_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/catalog_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/formula_blocks_test.cpp
  LIBS tq_formula)

# Option pricing against QuantLib (test-only reference).
find_package(PkgConfig REQUIRED)
pkg_check_modules(TQ_QUANTLIB REQUIRED IMPORTED_TARGET quantlib)
tq_add_test(formula_black_scholes_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/black_scholes_test.cpp
  LIBS tq_formula PkgConfig::TQ_QUANTLIB)

tq_add_test(formula_library_files_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/library_files_test.cpp
  LIBS tq_formula)

# Runs its bus test inside a private dbus-run-session of its own (needs dbus and gdbus).
tq_add_test(formula_expression_object_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/expression_object_test.cpp
  LIBS tq_formula Qt6::DBus)

# The application's start-up steps over the library files (links the application shell).
if(TARGET tq_app)
  tq_add_test(formula_startup_libraries_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_libraries_test.cpp
    LIBS tq_app)
endif()
