#pragma once
// CWordPadView: the notepad's window content — the format bar over a rich-text editor that
// edits the document's text in place. It carries out the document's hints (frame position,
// caption, plain text, background colour) and its commands (formatting, colours, title bar,
// format bar, properties).

#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <cstdint>

#include "framework/app_command_ids.h"
#include "framework/command_target.h"

class CBaseFrame;
class CNotepadFormatBar;
class CWordPadDoc;
class QLineEdit;
class QPrinter;
class QTextEdit;

// The colour menu of the format bar: 16 named colours and "Automatic".
class CNotepadColorMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int kFirstId = 33044;
    static constexpr int kCount = 17;
    explicit CNotepadColorMenu(QWidget* parent = nullptr);
    // The colour reference of an entry (33044 to 33060); "Automatic" is the window-text colour.
    static uint32_t ColorOf(int id);
};

// "Notepad Properties": the note's title.
class CNotepadPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNotepadPropertiesDlg(const QString& title, QWidget* parent = nullptr);
    QString Title() const;
    QLineEdit* TitleEdit() const { return m_title; }

private:
    QLineEdit* m_title;
};

class CWordPadView : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    static constexpr int ID_TITLE_BAR = 32876, ID_NOTEPAD_TOOLBAR = 33382, ID_PROPERTIES = AppCommandIds::ID_PROPERTIES,
                         ID_FONT = 57622, ID_FILE_PRINT = AppCommandIds::ID_FILE_PRINT,
                         ID_FILE_PRINT_DIRECT = AppCommandIds::ID_FILE_PRINT_DIRECT,
                         ID_EDIT_CUT = AppCommandIds::ID_EDIT_CUT,
                         ID_EDIT_COPY = AppCommandIds::ID_EDIT_COPY, ID_EDIT_PASTE = AppCommandIds::ID_EDIT_PASTE;

    explicit CWordPadView(CWordPadDoc* doc, QWidget* parent = nullptr);

    CWordPadDoc* GetDocument() const { return m_doc; }
    QTextEdit* Editor() const { return m_edit; }
    CNotepadFormatBar* FormatBar() const { return m_bar; }
    // The colour-pick mode of the open colour menu: 1 text colour, 0 background.
    int ColorPickMode() const { return m_colorPickMode; }
    // Applies a colour entry (33044 to 33060) in the given mode.
    void ApplyColor(int id, int mode);
    QMenu* CreateContextMenu();
    // Prints the note as it shows (fonts, colours, paragraphs) on the printer.
    void PrintTo(QPrinter& printer) const;

    bool OnCmdMsg(int id, CCmdUI* ui) override;
    // The note's own items on the frame's menus: "Notepad Toolbar" after "Title Bar" (View),
    // "Print Direct" after "Print..." (File).
    bool OnInitMenuPopup(QMenu* menu) override;

    // Replaces the properties dialog (tests answer it): true and the title on OK.
    using PropertiesPrompt = std::function<bool(QWidget* parent, QString* title)>;
    static void SetPropertiesPrompt(PropertiesPrompt prompt);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnUpdate(QObject* sender, qint64 hint, QObject* object);
    // Where the caret stands after the note's whole text was put in (read from a workspace or a
    // file, a message set, the note cleared) and what it types: the start, in the text's format.
    void PlaceCaretAfterLoad();
    void ApplyBackground();
    void SyncButtons();
    void OpenColorMenu(int mode);
    void ToggleBullet();
    CBaseFrame* Frame() const;

    QPointer<CWordPadDoc> m_doc;
    CNotepadFormatBar* m_bar;
    QTextEdit* m_edit;
    int m_colorPickMode = 1;
    bool m_layoutDone = false;
    // Set while a click takes the focus from the format bar's combos to the text: that click
    // only returns to the text, so the selection the combo was formatting stays.
    bool m_clickLeavesBar = false;
};
