#pragma once
// The widget side of the profile and record helpers: window placements, fonts, list-control
// columns, remembered file-dialog folders and the wave-file chooser.

#include "util/log_font.h"
#include "util/text_record.h"

#include <QFileDialog>
#include <QFont>
#include <QRect>
#include <QString>
#include <string>

class QHeaderView;
class QCoreApplication;
class QWidget;

// --- Window placement ------------------------------------------------------------------------
// The rectangle a window is saved and restored with, in its normal (not maximised, not
// minimised) state: a top-level window as it stands on screen, its frame included, so a window
// seen whole on screen is never stored past an edge; a child window (an MDI frame) its geometry
// in its parent. Every placement the program stores or applies goes through this pair. A
// maximised or minimised top-level window gives its normal frame the same way: the rectangle it
// was put at until it has stood normal on screen since, else its normal client area grown by the
// frame margins it is placed by, so that the rectangle stored is the one applied in either state.
QRect SavedWindowRect(const QWidget* window);
// Puts the window's normal state at such a rectangle. A top-level window the window system has
// not yet put on screen with its frame drawn is placed again once it has, so that the frame, not
// the client area, fills the rectangle: what Qt reads of it meanwhile (the window manager's new
// frame standing for a moment at the screen's corner) is neither kept as its place nor sent along
// with a resize.
void MoveToSavedWindowRect(QWidget* window, const QRect& rect);

// Keeps a top-level window's place through the making of its native window anew (Qt makes it
// anew when a child first needs another kind of surface, such as a web page's): the window
// manager maps the new one where the old client area stood, in the normal state; it is put back
// at the frame rectangle and state the window last stood at on screen.
void KeepPlaceThroughNewNativeWindow(QWidget* window);

// A top-level window hidden by the program (closed to be shown again: the Index TOC, the market
// clock, Memory Stats, the Debug window) stands where it stood when it is shown again, frame
// included: shown again, the window system would take the client area's place for the frame's
// and put it lower by the frame's height at every showing. A window placed anew while hidden
// stands where it was placed. Installed once for every window of the application.
void InstallShownAgainPlacement(QCoreApplication* app);

// Moves a top-level window whose frame, as it stands or will stand once the window system has
// applied a change (frame), reaches past its screen's available area back inside it, as far as
// its size lets it.
void KeepFrameOnScreen(QWidget* window, const QRect& frame);
// Resizes a window (its client area) where it stands: a top-level one placed by the program or
// the user keeps its frame's horizontal centre and stays on its screen as it will stand
// (KeepFrameOnScreen); one the window manager places is placed by it at its new size; one put at
// a rectangle and not yet on screen stands at that rectangle so resized once it is. Every window
// widened for its title or its layout is resized so.
void ResizeWhereItStands(QWidget* window, const QSize& size);

// A window's placement: show command from its state, the normal rectangle from SavedWindowRect.
bool GetWindowPlacement(const QWidget* window, WindowPlacement& placement);
// Moves the window to the normal rectangle and shows it with the show command.
void SetWindowPlacement(QWidget* window, const WindowPlacement& placement);

// Ten-number placement text for records; flags 2 when maximised now, else 0.
std::string GetPlacementText(const QWidget* window);
// Applies the text when all ten numbers parse; otherwise does nothing.
void ApplyPlacementText(QWidget* window, std::string_view text);

// A child window (an MDI frame) keeps its normal rectangle through being maximised or minimised
// in its area, so that SavedWindowRect (and every placement stored from it) gives that rectangle,
// not the area's or the icon's. Every document window's frame keeps it.
void KeepChildNormalRect(QWidget* window);

// What a document's section stores of its window: the normal rectangle (SavedWindowRect), beside
// its placement text (GetPlacementText).
WinRect StoredWindowRect(const QWidget* window);
// Puts a document's window where its section says: by the placement text when it parses, else at
// the rectangle in the normal state. The window takes that place and state
// whatever state the area gave it meanwhile (maximised beside a maximised window, say). Every
// document window read from a workspace or a file is placed so. A window is placed once at a
// time: asked again from inside its own placement (its show applying what it read), nothing is
// done, the placement under way being that one.
void ApplyStoredPlacement(QWidget* window, const WinRect& rect, std::string_view placement);

// A child window (an MDI frame) moved so that it lies inside its parent's area, as far as its size
// lets it: a new window, or a style's place saved from a window dragged off or on a larger screen,
// must not open out of sight. Only for windows the program places itself: a window read from a
// workspace keeps its place (CBaseFrame::KeepNewWindowInsideArea decides). Top-level, maximised
// and minimised windows and an area not laid out yet are left.
void KeepInsideParent(QWidget* window);

// The rectangle a saved window comes back at on a desktop (every screen's area together): one
// reaching past an edge (stored on a larger screen, dragged partly off) comes back at the
// desktop's top-left corner, its size kept, where the whole of it is on screen; one inside is
// kept as stored. With no desktop known yet it is kept as stored.
QRect RestoredWindowRect(const QRect& saved, const QRect& desktop);

// Whether a window has a place of its own to keep: a child window (an MDI frame) always; a
// top-level window once it has been on screen or put somewhere by the program, whatever became
// of its native window since (the window manager's close takes it before the window is deleted,
// and a drag by the user is no move of the program's). One never shown nor put anywhere has
// none: the next start gives it one, rather than the corner over the menus. A top-level window
// learns of its first show from its RestoreWindowPos, which every window that saves its place
// calls before it shows.
bool HasPlaceWorthSaving(const QWidget* window);
// Entry "WindowPos" in the section (empty: "Settings"); nothing for a window without a place
// worth saving.
void SaveWindowPos(QWidget* window, const QString& section, bool keepNormalRect);
// 1 when the entry was present and applied. With usePlacement the normal rectangle passes
// RestoredWindowRect first; every top-level window of the program restores so.
int RestoreWindowPos(QWidget* window, const QString& section, bool usePlacement, bool hide);

// --- Fonts -----------------------------------------------------------------------------------
// Logical font <-> QFont at the drawing boundary. Negative heights are character heights in
// pixels, positive ones cell heights (taken as pixel sizes).
QFont FontFromLogFont(const LogFont& font);
LogFont LogFontFromFont(const QFont& font);
// Sets font from the description; when no family can be matched, replaces the description with
// the system font's and uses that.
void CreateFontWithFallback(QFont& font, LogFont& description);
// The font dialog over a description, opened on the font as it is shown; true after OK. A choice
// of another face stores the chosen font whole; another size or style alone keeps the stored face
// (and the fields the dialog does not show); an OK without a choice leaves the description as it
// was, so a face this machine only substitutes ("Courier") is not replaced by its substitute.
bool ChooseLogFont(QWidget* parent, LogFont& font, const QString& title = QString());

// --- List-control columns --------------------------------------------------------------------
// The header's display order (logical column per visual position); array zero-filled first.
int GetHeaderOrder(const QHeaderView* header, int* order, int count);
void SetHeaderOrder(QHeaderView* header, const int* order, int count);
// Entries LcColCount, LcOrderProfile and LcWidthProfile in the section.
void SaveListColumnProfile(const QString& section, const QHeaderView* header, int count);
void LoadListColumnProfile(const QString& section, QHeaderView* header, int count);

// --- File dialogs ----------------------------------------------------------------------------
// The name a save dialog's file is written under, by what the user typed and the file type left
// selected (filter and selected in Qt's form: "Workspace Files (*.wkf *.lo);;All Files (*)").
// A name whose extension a named type of the dialog lists keeps it, in any case, and that
// extension decides what is written; "All Files" names no type, so it keeps no extension. Any
// other name gets the selected type's first extension, or with "All Files" selected the first
// type's, as a dialog's default extension: "my.day" becomes "my.day.wkf", "2026.12.13." becomes
// "2026.12.13.wkf". A name with an extension no named type lists is foreign: it gets the
// extension added ("x.png.wkf"), unless its dialog refuses it (GetSaveFileName). A dialog that
// names no type ("All Files" alone) takes the name as typed. Every save dialog of the program
// names its file so; an empty name stays empty. A name that names no file (only dots and blanks,
// "." or "..", a folder path ending in "/", or a bare extension ".wkf") is unnamed: its path is
// empty, so nothing is written, and the dialog says why.
struct SaveFileName {
    QString path;
    bool foreign = false;
    bool unnamed = false;
};
SaveFileName NameSaveFile(const QString& typed, const QString& filter, const QString& selected);
// NameSaveFile's path; the selected type empty: the first type, as the dialog opens.
QString SaveFileNameWithExtension(const QString& chosen, const QString& filter,
                                  const QString& selected = QString());
// Every save dialog of the program: the file dialog, the typed name completed by NameSaveFile
// with the type the user left selected, and only then, about that name, the question whether to
// replace an existing file. A name that names no file is refused with a message and the dialog
// asks again. A foreign extension is refused with the refusal text when one is
// given (nothing is asked then, and the result is empty). start is a folder or a path whose file
// is proposed. "No" to replacing a file opens the dialog again. Empty when cancelled or refused.
QString GetSaveFileName(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                        const QString& refusal = QString());
// True when nothing is at path, or the user answers Yes to replacing it.
bool MayReplaceFile(QWidget* parent, const QString& path);

// The standard file dialog that remembers, per key, the folder of the last chosen file.
class CMyFileDialog : public QFileDialog {
    Q_OBJECT
public:
    using QFileDialog::QFileDialog;
    void LoadLastFolder(const QString& key);
    int DoModalRemember();

    QString m_profileKey;
};

// The chosen wave file's full path; empty when cancelled. Starts in the remembered "Wave"
// folder, else the "Sounds" folder beside the program.
QString ChooseWaveFile(QWidget* parent, const QString& initialFile);
