#pragma once
// The Level II window's dialogs: Tracker (colours of one market maker's name cell), Preferences
// (colours, level colours, level increment, row font) and Unhide (bring hidden market makers
// back). Controls carry their designed ids as object names.

#include <QDialog>
#include <cstdint>
#include <string>

#include "util/log_font.h"

class CColorButton;
class CLIIDoc;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;

class CLIITrackerDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRemoveResult = 1055;

    CLIITrackerDlg(const std::string& id, uint32_t textColor, uint32_t backColor, bool newTracker,
                   QWidget* parent = nullptr);
    uint32_t TextColor() const { return m_textColor; }
    uint32_t BackColor() const { return m_backColor; }
    // The tracker is made for the id the dialog was opened with, whatever the edit shows.
    const std::string& Id() const { return m_id; }

    void accept() override;

private:
    std::string m_id;
    uint32_t m_textColor, m_backColor;
    CColorButton* m_fg;
    CColorButton* m_bg;
};

class CLIIPrefsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLIIPrefsDlg(CLIIDoc* doc, QWidget* parent = nullptr);
    void accept() override;

private:
    void AddLevelColour(bool insert);
    void ChooseFont();
    void ShowSample();

    CLIIDoc* m_doc;
    LogFont m_font;
    CColorButton* m_text;
    CColorButton* m_back;
    CColorButton* m_empty;
    CColorButton* m_grid;
    CColorButton* m_change;
    CColorButton* m_levelColour;
    QListWidget* m_levels;
    QButtonGroup* m_mode;
    QLineEdit* m_increment;
    QLineEdit* m_percent;
    QLabel* m_sample;
};

class CLIIUnhideDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLIIUnhideDlg(CLIIDoc* doc, QWidget* parent = nullptr);

private:
    void UnhideSelected();

    CLIIDoc* m_doc;
    QListWidget* m_list;
};
