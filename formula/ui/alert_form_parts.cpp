/*
 * Builds the widget rows shared by the alert dialogs and handles their simple buttons. The row
 * builders place caller-made controls, plus new labels and buttons, into the dialog's grid and
 * advance the caller's row counter past what they add. The profile helpers read and change the
 * shared alert-profile list and keep the description combo in step with it.
 */
#include "formula/ui/alert_form_parts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/util/color_button.h"
#include "app/util/draw_helpers.h"
#include "formula/alert_profile_list.h"
#include "formula/ui/formula_panel.h"

AlertSoundButtons AddAlertSoundRow(QWidget* dialog, QGridLayout* grid, int& row, QComboBox* sound)
{
    auto* line = new QHBoxLayout;
    line->addWidget(sound, 1);
    AlertSoundButtons buttons{MakeDialogButton(dialog, QStringLiteral("Preview"), 1156),
                              MakeDialogButton(dialog, QStringLiteral("..."), 1164)};
    line->addWidget(buttons.preview);
    line->addWidget(buttons.browse);
    auto* label = new QLabel(QStringLiteral("&Sound (Optional)"), dialog);
    label->setBuddy(sound);
    grid->addWidget(label, row, 0);
    // The caller's row counter moves on by one only after this row has been placed.
    grid->addLayout(line, row++, 1);
    return buttons;
}

void AddAlertColorRows(QWidget* dialog, QGridLayout* grid, int& row, CColorButton* fg, CColorButton* bg)
{
    grid->addWidget(new QLabel(QStringLiteral("Alert List FG:"), dialog), row, 0);
    grid->addWidget(fg, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Alert List BG:"), dialog), row, 0);
    grid->addWidget(bg, row++, 1);
}

AlertProfileButtons MakeAlertProfileRow(QWidget* dialog, QComboBox* descriptions)
{
    // The returned layout has no parent, so the caller must add it to a layout of its own.
    AlertProfileButtons row{new QHBoxLayout, MakeDialogButton(dialog, QStringLiteral("&Save"), 1258),
                            MakeDialogButton(dialog, QStringLiteral("&Load"), 1259),
                            MakeDialogButton(dialog, QStringLiteral("&Delete"), 1026)};
    row.layout->addWidget(new QLabel(QStringLiteral("Optional Description"), dialog));
    row.layout->addWidget(descriptions, 1);
    row.layout->addWidget(row.save);
    row.layout->addWidget(row.load);
    row.layout->addWidget(row.remove);
    return row;
}

void FillAlertProfileDescriptions(QComboBox* descriptions)
{
    // Rows are appended, so a combo that already has items keeps them.
    for (const auto& profile : CAlertProfileList::Instance().Profiles())
        descriptions->addItem(QString::fromStdString(profile->m_description));
}

void DeleteAlertProfile(QComboBox* descriptions)
{
    const QString description = descriptions->currentText().trimmed();
    CAlertProfileList& list = CAlertProfileList::Instance();
    // The file is written only when a profile was removed; the combo row is removed either way.
    if (list.RemoveProfile(description.toStdString()))
        list.Save();
    const int row = FindComboTextNoCase(descriptions, description);
    if (row >= 0)
        descriptions->removeItem(row);
}

void PreviewAlertSound(const QComboBox* sound)
{
    const QString path = sound->currentText().trimmed();
    if (!path.isEmpty())
        PlayWaveFile(path);
}
