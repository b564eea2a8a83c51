#pragma once
// The program's own picture and the lettered badge it is drawn as. The badge is also how the
// program draws a picture of its own where it has no designed one (the log-on dialogs' sources),
// so every such picture looks of one family.

#include <QColor>
#include <QIcon>
#include <QString>

// The icon of the program's own windows (the main frame, the market clock) and of the log-on
// pictures' program entry: the brand's "icon" picture for every size and its "smallicon" for the
// small ones, as far as they are named and load; with neither, the program's own icon (its
// initials on a badge).
QIcon ProgramWindowIcon();

// A square badge of the given face colour with up to two white letters in its middle, drawn for
// each of the sizes the program shows pictures at (16, 24, 32 and 48 pixels).
QIcon LetteredBadgeIcon(const QColor& face, const QString& letters);
