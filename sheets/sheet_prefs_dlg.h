#pragma once
// Quote Sheet Preferences and Snapshot Preferences: twins over one layout of sample text and
// font, true/false alert controls with their recent sound lists, hilite time and a colour list
// with its "color" button. The quote sheet adds its title, auto-sort rate and alternate rows.
// Both edit values handed in and write them back on OK only. Controls carry their dialog ids as
// object names.

#include <QDialog>
#include <QFont>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/log_font.h"
#include "formula_ui/alert_form_parts.h"

class CColorButton;
class CGridCtrl;
class CSgDoc;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTreeWidget;

// What the two dialogs edit; the quote sheet's own fields are ignored by the snapshot.
struct DisplayPrefs {
    struct ColourRow {
        QString name;
        std::uint32_t colour = 0;
    };
    LogFont font;
    AlertSideValues onTrue, onFalse;
    int hiliteTime = 0;
    std::vector<ColourRow> colours;
    // Quote sheet only.
    QString title;
    int autoSortSeconds = 0;
    int alternateRows = 0;
};

class CDisplayPrefsDlg : public QDialog {
    Q_OBJECT
public:
    ~CDisplayPrefsDlg() override;
    void accept() override;

    // The font dialog's result: the sample is redrawn in it and OK stores it.
    void SetChosenFont(const LogFont& font);
    const LogFont& ChosenFont() const { return m_values.font; }
    QFont SampleFont() const { return m_sampleFont; }

protected:
    // sheetControls: the title, auto-sort and alternate-row controls of the quote sheet.
    CDisplayPrefsDlg(QWidget* parent, const QString& caption, const QString& listProfile,
                     bool sheetControls, DisplayPrefs initial);
    // Writes the confirmed values back to the window.
    virtual void Store(const DisplayPrefs& values) = 0;

private:
    void OnFont();
    void OnColourChosen(std::uint32_t colour);
    void SetRowColour(int row, std::uint32_t colour);
    void ReadControls();

    DisplayPrefs m_values;
    QString m_listProfile;
    bool m_sheetControls;
    QFont m_sampleFont;
    CAlertSides m_alerts;
    QLabel* m_sample = nullptr;
    QSpinBox* m_hilite = nullptr;
    QTreeWidget* m_colours = nullptr;
    CColorButton* m_colour = nullptr;
    QLineEdit* m_title = nullptr;
    QSpinBox* m_autoSort = nullptr;
    QSpinBox* m_alternate = nullptr;
};

// Quote Sheet Preferences over a sheet document (its title) and its grid.
class CQuoteSheetPrefsDlg final : public CDisplayPrefsDlg {
    Q_OBJECT
public:
    CQuoteSheetPrefsDlg(QWidget* parent, CSgDoc& doc, CGridCtrl& grid);

    // The grid's values as the dialog shows them (the not-connected override included).
    static DisplayPrefs FromGrid(const CSgDoc& doc, const CGridCtrl& grid);

private:
    void Store(const DisplayPrefs& values) override;

    CSgDoc& m_doc;
    CGridCtrl& m_grid;
    DisplayPrefs m_initial;
};

// A plug-in column's own properties dialog; on a change the heading is read again and the
// column's plug-in cells are made again at idle. True when the plug-in reported a change.
bool EditPluginColumnProperties(QWidget* parent, CGridCtrl& grid, int column);

// The sheet view's "Quote Sheet Preferences..." and column "Properties..." dialogs.
void InstallSheetPrefsDialogs();

// The colour rows of the snapshot strip's dialog, in list order.
inline constexpr const char* kSnapshotColourNames[] = {"Empty Cell", "Cell BG", "Cell FG", "Label BG",
                                                       "Label FG", "Update BG", "Update FG"};
