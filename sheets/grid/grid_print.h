#pragma once
// How printed grid rows fall into pages: rows are added while their summed heights stay within
// the data height of a page; a row that would pass it starts the next page (a row taller than
// a page still gets a page of its own). Answers the first row index of each page.

#include <vector>

std::vector<int> GridPageStarts(const std::vector<int>& rowHeights, int dataHeightPerPage);
