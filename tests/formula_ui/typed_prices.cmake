# Typed decimals against the feed's and a history file's prices, through formulas bound to the
# simulated market and through the alert window's check, offscreen.
if(TARGET tq_formula_ui AND TARGET tq_marketdata AND TARGET dravix)
  tq_add_test(typed_prices_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/typed_prices_test.cpp
    LIBS tq_formula_ui tq_marketdata dravix)
endif()
