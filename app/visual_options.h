#pragma once
// The look options kept with the bars' state: the caption style of sizing control bars
// ("ControlBarCaption", "GradientCaption") and the application's flat-tab-borders flag
// ("TabFlatBorders"). The main frame reads them with the bars' layout as it starts and writes
// them back with it as it closes, in its own profile section.
//
// The frame's bars are all toolbars, which have no caption to style, and the program has no
// bordered tab windows, so nothing on the screen follows these values; they are kept so that a
// profile read and saved again holds the style it was read as.

#include <QString>

struct CVisualOptions {
    int controlBarCaption = 0;
    // Read only while captions are drawn; 0 otherwise.
    int gradientCaption = 0;
    int tabFlatBorders = 0;

    // Missing entries take the defaults above.
    void Load(const QString& section);
    void Save(const QString& section) const;
};

// The process's one set of options.
CVisualOptions& VisualOptions();
