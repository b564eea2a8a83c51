#pragma once
// The parts the alert dialogs share: the sound row ("Preview", "..."), the alert-list colour
// rows and the alert-profile row (description combo with Save, Load and Delete).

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
// went, and removes the row of that text. No confirmation.
void DeleteAlertProfile(QComboBox* descriptions);
// Preview: plays the combo's trimmed sound, nothing when empty.
void PreviewAlertSound(const QComboBox* sound);
