#pragma once
// The parts the alert dialogs share: the sound row ("Preview", "..."), the alert-list colour
// rows and the alert-profile row (description combo with Save, Load and Delete).

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

class CAlertProfile;
class CColorButton;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QWidget;


struct AlertSoundButtons {
    QPushButton* preview;
    QPushButton* browse;
};
// Adds "&Sound (Optional)" with the combo and its two buttons as the next grid row.
AlertSoundButtons AddAlertSoundRow(QWidget* dialog, QGridLayout* grid, int& row, QComboBox* sound);
// Adds "Alert List FG:" and "Alert List BG:" as the next two grid rows.
void AddAlertColorRows(QWidget* dialog, QGridLayout* grid, int& row, CColorButton* fg, CColorButton* bg);

struct AlertProfileButtons {
    QHBoxLayout* layout;
    QPushButton* save;
    QPushButton* load;
    QPushButton* remove;
};
AlertProfileButtons MakeAlertProfileRow(QWidget* dialog, QComboBox* descriptions);
// The descriptions of every alert profile, in list order.
void FillAlertProfileDescriptions(QComboBox* descriptions);
// Delete: removes the profile of the trimmed description (any case), writes the list when one
// went (a failed write told as WriteAlertProfiles tells it), and removes the row of that text.
// No confirmation.
void DeleteAlertProfile(QWidget* parent, QComboBox* descriptions);
// Writes the profile list after a change; a file that cannot take it is told (the list keeps the
// change for a later save). False then.
bool WriteAlertProfiles(QWidget* parent);
// The profile Load means: the one of the description the box shows; null when the box is blank
// or no profile has that description.
CAlertProfile* ProfileToLoad(const QComboBox* descriptions);
// Preview: plays the combo's trimmed sound, nothing when empty.
void PreviewAlertSound(const QComboBox* sound);

// One side (true or false) of the alert controls that the quote-sheet and snapshot preferences,
// the column property sheet and the snapshot cell's alerts page share: "BG:", "FG:", "Text:",
// "Notify" and "Sound:" with its recent list, "..." chooser and play button.
class CRecentList;
class QBoxLayout;
class QCheckBox;
class QGroupBox;
class QLineEdit;
struct AlertSideIds {
    int bg, fg, text, notify, wave, browse, play;
};
inline constexpr AlertSideIds kTrueAlertSideIds{1037, 1038, 1039, 1263, 1261, 1262, 1283};
inline constexpr AlertSideIds kFalseAlertSideIds{1040, 1041, 1042, 1264, 1265, 1266, 1284};
struct AlertSideControls {
    CColorButton* bg = nullptr;
    CColorButton* fg = nullptr;
    QLineEdit* text = nullptr;
    QCheckBox* notify = nullptr;
    QComboBox* wave = nullptr;
};
// What one side edits.
struct AlertSideValues {
    std::uint32_t bg = 0, fg = 0;
    std::string text, wave;
    bool notify = false;
};

// Both sides ("True Alerts", "False Alerts") over the recent sound lists "WaveTrue" and
// "WaveFalse" (16 entries each).
class CAlertSides {
public:
    CAlertSides();
    ~CAlertSides();
    // Adds the two groups to the layout; the sound combos are filled from the recent lists, "..."
    // adds the chosen file to its list and selects it, play plays the combo's file.
    void Build(QWidget* owner, QBoxLayout* layout);
    // A side's wave is selected, added to its recent list first when missing.
    void Fill(const AlertSideValues& onTrue, const AlertSideValues& onFalse);
    // The controls' values; each side's wave goes on top of its recent list.
    void Read(AlertSideValues& onTrue, AlertSideValues& onFalse, bool trimTexts) const;
    const AlertSideControls& Side(bool trueSide) const { return m_sides[trueSide ? 0 : 1]; }

private:
    std::unique_ptr<CRecentList> m_recent[2];
    AlertSideControls m_sides[2];
};
// The "Override Default" rule: every alert control of both sides but the play buttons follows `on`.
void EnableAlertSideControls(QWidget* owner, bool on);
