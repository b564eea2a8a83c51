// How the grid shows the cell with the keyboard focus.
#include <gtest/gtest.h>

#include "sheets/grid/grid_model.h"

TEST(GridCurrentCell, TextStaysReadableOnTheCurrentCellColours)
{
    CGridModel grid(1, 0, 1, 0);
    const int c = grid.InsertUserColumn(-1, "Note");
    const int r = grid.InsertRow("", -1, false);
    grid.GetCell(r, c)->m_text = "IBM CALL";
    grid.MoveFocusTo(r, c);
    const GridSettings& s = grid.m_settings;
    const GridCellLook look = grid.GetCellLook(r, c);
    EXPECT_EQ(look.text, "IBM CALL");
    EXPECT_EQ(look.bg, s.curCellColorBG);
    EXPECT_EQ(look.fg, s.curCellColorFG);
    EXPECT_NE(look.fg, look.bg);
    EXPECT_TRUE(look.focusFrame);
    EXPECT_EQ(grid.GetCellLook(r, c, true).bg, s.textBkColour);   // printing shows no focus
}
