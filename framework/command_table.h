#pragma once
// A command target's commands as one table. A row names its ids (one, or a range such as a
// menu's numbered items), the rules that grey and tick its items and the action it runs. The
// update of an item and the run of its command read the same row, so a command never runs while
// its item shows greyed, and a family of commands that differ only in a value (a number format,
// a bar, a grid-line bit) is a row each with the same rules.
//
//   const CommandRow<CMyView> rows[] = {
//       {ID_GRID_H, ID_GRID_H, 1, ToggleGridLines, nullptr, GridLinesShown},
//       {ID_GRID_V, ID_GRID_V, 2, ToggleGridLines, nullptr, GridLinesShown},
//   };
//   return RunCommandRow(rows, *this, id, ui);

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "framework/command_target.h"

template <class Context>
struct CommandRow {
    // A rule or an action is given what the target knows, the command's id and the row's value.
    using Rule = bool (*)(const Context& here, int id, int value);
    using Action = void (*)(Context& here, int id, int value);

    int first;
    int last;
    int value;                  // what tells this command from the others of its family
    Action run;                 // runs only while enabled; null: nothing to run
    Rule enabled = nullptr;     // null: always enabled
    Rule checked = nullptr;     // null: an item without a tick
    Rule answers = nullptr;     // null: always; false hands the command on to the next target
};

// Fills in the command's item state (ui set) or runs the command while enabled (ui null) from
// the first row whose ids hold it. False when no row does or the row does not answer now; the
// route then goes on to the next target.
template <class Context, std::size_t N>
bool RunCommandRow(const CommandRow<Context> (&rows)[N], Context& here, int id, CCmdUI* ui)
{
    const auto row = std::find_if(std::begin(rows), std::end(rows),
                                  [id](const CommandRow<Context>& r) { return id >= r.first && id <= r.last; });
    if (row == std::end(rows) || (row->answers && !row->answers(here, id, row->value)))
        return false;
    const bool enabled = !row->enabled || row->enabled(here, id, row->value);
    if (ui) {
        ui->Enable(enabled);
        if (row->checked)
            ui->SetCheck(row->checked(here, id, row->value));
    } else if (enabled && row->run) {
        row->run(here, id, row->value);
    }
    return true;
}
