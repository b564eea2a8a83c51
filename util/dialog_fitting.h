#pragma once
// Every dialog shows what it says: a dialog window is at least as wide as its whole title needs,
// its tab strips show every page's tab whole (a property sheet hides no page behind a scroll
// arrow), and a file dialog's columns are as wide as what they hold ("18.4 KiB", never
// "18....KiB").
// Installed once on the application, the rule reaches every dialog the program or Qt opens (the
// static file dialogs too); the helpers serve a window shown where it is not installed.

class QCoreApplication;
class QDialog;
class QFileDialog;
class QWidget;

// Watches every dialog the application shows and fits it as below.
void InstallDialogFitting(QCoreApplication* app);

// A dialog whose layout grows in no vertical direction (fields, choices and buttons, no list or
// text area) gains nothing from being resized but an empty strip: it keeps the size its layout
// gives it (at least as wide as its title), following its layout as parts show or hide, and the
// window manager offers no resizing of it.
bool KeepsItsLayoutSize(const QDialog* dialog);
void FitDialogToLayout(QDialog* dialog, bool showing);

// Every tab strip in the window shows all its tabs whole: the window grows to hold them.
void ShowEveryTabWhole(QWidget* window);

// Widens a window (never narrows it) to show its whole title where it stands (ResizeWhereItStands).
void FitWindowToTitle(QWidget* window);

// The file list's columns after the name each as wide as their widest text, and the dialog wide
// enough for them beside a name column that shows a long name.
void FitFileDialogColumns(QFileDialog* dialog);
