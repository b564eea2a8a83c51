/*
 * Builds the rows the alert dialogs share and carries out their Preview, Save, Load and Delete
 * actions against the CAlertProfileList singleton, which holds every alert profile under its
 * description. CAlertSides owns two recent sound lists and, once Build has made the two group
 * boxes, keeps the pointers to their controls. Fill then pushes values into those controls and
 * Read pulls them back, so both must come after Build, because the pointers stay null until then.
 * EnableAlertSideControls reaches the same controls by their numeric ids rather than through a
 * CAlertSides.
 */
#include "formula_ui/alert_form_parts.h"

#include <QCheckBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <utility>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include "util/color_button.h"
#include "util/draw_helpers.h"
#include "pictures/button_pictures.h"
#include "util/profile_widgets.h"
#include "util/recent_list.h"
#include "formula/alert_profile_list.h"
#include "formula_ui/formula_panel.h"

// The combo gets stretch 1, so it takes the row's spare width and the two buttons keep their
// natural size. The label is made the combo's buddy so that its "&S" mnemonic focuses the combo.
AlertSoundButtons AddAlertSoundRow(QWidget* dialog, QGridLayout* grid, int& row, QComboBox* sound)
{
    auto* line = new QHBoxLayout;
    line->addWidget(sound, 1);
    AlertSoundButtons buttons{NeverDefault(MakePlayButton(dialog, QStringLiteral("Preview"), 1156)),
                              MakeDialogButton(dialog, QStringLiteral("..."), 1164)};
    line->addWidget(buttons.preview);
    line->addWidget(buttons.browse);
    auto* label = new QLabel(QStringLiteral("&Sound (Optional)"), dialog);
    label->setBuddy(sound);
    grid->addWidget(label, row, 0);
    // The label and the button line share one row; the post-increment moves the caller's counter
    // on by exactly one.
    grid->addLayout(line, row++, 1);
    return buttons;
}

// Uses two grid rows, so the caller's row counter goes up by 2.
void AddAlertColorRows(QWidget* dialog, QGridLayout* grid, int& row, CColorButton* fg, CColorButton* bg)
{
    grid->addWidget(new QLabel(QStringLiteral("Alert List FG:"), dialog), row, 0);
    grid->addWidget(fg, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Alert List BG:"), dialog), row, 0);
    grid->addWidget(bg, row++, 1);
}

// The returned layout has no parent; the caller has to add it to a layout of its own, which then
// owns it.
AlertProfileButtons MakeAlertProfileRow(QWidget* dialog, QComboBox* descriptions)
{
    AlertProfileButtons row{new QHBoxLayout,
                            NeverDefault(MakeImageButton(dialog, QStringLiteral("&Save"), 1258, kBitmapSave)),
                            NeverDefault(MakeImageButton(dialog, QStringLiteral("&Load"), 1259, kBitmapLoad)),
                            NeverDefault(MakeImageButton(dialog, QStringLiteral("&Delete"), 1026, kBitmapDelete))};
    row.layout->addWidget(new QLabel(QStringLiteral("Optional Description"), dialog));
    row.layout->addWidget(descriptions, 1);
    row.layout->addWidget(row.save);
    row.layout->addWidget(row.load);
    row.layout->addWidget(row.remove);
    return row;
}

// Appends to whatever the combo already holds, so calling it twice lists each description twice.
void FillAlertProfileDescriptions(QComboBox* descriptions)
{
    for (const auto& profile : CAlertProfileList::Instance().Profiles())
        descriptions->addItem(QString::fromStdString(profile->m_description));
}

// Saves the whole list to the default path and passes the save result and the failure reason to
// TellLibraryNotSaved; its return value is this function's result.
bool WriteAlertProfiles(QWidget* parent)
{
    QString reason;
    const bool saved = CAlertProfileList::Instance().Save(CAlertProfileList::DefaultPath(), &reason);
    return TellLibraryNotSaved(parent, saved, QStringLiteral("alert profile list"), CAlertProfileList::DefaultPath(),
                               reason);
}

CAlertProfile* ProfileToLoad(const QComboBox* descriptions)
{
    const QString description = LibraryNameToLoad(descriptions);
    if (description.isEmpty())
        return nullptr;
    CAlertProfileList& list = CAlertProfileList::Instance();
    CAlertProfile* profile = list.FindProfile(description.toStdString());
    // Tries the text exactly as typed first and only then its trimmed form. For example, " Gap "
    // matches a profile stored as " Gap " before one stored as "Gap".
    return profile ? profile : list.FindProfile(description.trimmed().toStdString());
}

// The combo row is removed even when no profile had that description, and the file is written only
// when a profile was actually removed.
void DeleteAlertProfile(QWidget* parent, QComboBox* descriptions)
{
    const QString description = descriptions->currentText().trimmed();
    if (CAlertProfileList::Instance().RemoveProfile(description.toStdString()))
        WriteAlertProfiles(parent);
    const int row = FindComboTextNoCase(descriptions, description);
    if (row >= 0)
        descriptions->removeItem(row);
}

void PreviewAlertSound(const QComboBox* sound)
{
    const QString path = ChosenSoundPath(sound);
    if (!path.isEmpty())
        PlayWaveFile(path);
}

namespace {

// The colour buttons start at 0 and take their real values from Fill. The sound combo is editable
// with NoInsert, so typed text stays as the current text and is not added as an item.
QGroupBox* BuildAlertSideGroup(QWidget* owner, const QString& title, const AlertSideIds& ids,
                               CRecentList& recent, AlertSideControls& out)
{
    auto* box = new QGroupBox(title, owner);
    auto* g = new QGridLayout(box);
    out.bg = NamedControl(new CColorButton(box), ids.bg);
    InitColorButton(out.bg, 0);
    out.fg = NamedControl(new CColorButton(box), ids.fg);
    InitColorButton(out.fg, 0);
    out.text = NamedControl(new QLineEdit(box), ids.text);
    out.notify = NamedControl(new QCheckBox(QStringLiteral("Notify"), box), ids.notify);
    out.wave = NamedControl(new QComboBox(box), ids.wave);
    out.wave->setEditable(true);
    out.wave->setInsertPolicy(QComboBox::NoInsert);
    recent.FillComboBox(out.wave);
    auto* browse = MakeDialogButton(box, QStringLiteral("..."), ids.browse);
    auto* play = NeverDefault(MakePlayButton(box, QString(), ids.play));
    // Each colour button right after its label; the row's spare width goes after them.
    auto* colours = new QHBoxLayout;
    // Produces the layout BG label, BG button, FG label, FG button; each label is the buddy of the
    // button after it.
    for (const auto& [text, button] : {std::pair{"BG:", out.bg}, std::pair{"FG:", out.fg}}) {
        auto* label = new QLabel(QString::fromLatin1(text), box);
        label->setBuddy(button);
        colours->addWidget(label);
        colours->addWidget(button);
    }
    colours->addStretch(1);
    // Grid columns are label 0, combo 1-2, "..." 3 and play 4. The colour line spans all five, and
    // the stretch on column 2 widens only the combo.
    g->addLayout(colours, 0, 0, 1, 5);
    g->addWidget(new QLabel(QStringLiteral("Text:"), box), 1, 0);
    g->addWidget(out.text, 1, 1, 1, 4);
    g->addWidget(out.notify, 2, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Sound:"), box), 3, 0);
    g->addWidget(out.wave, 3, 1, 1, 2);
    g->addWidget(browse, 3, 3);
    g->addWidget(play, 3, 4);
    g->setColumnStretch(2, 1);
    QComboBox* combo = out.wave;
    // The lambda holds the recent list by reference, so the list's owner has to outlive the box.
    // Using the box as the connection context drops the connection when the box is destroyed.
    QObject::connect(browse, &QPushButton::clicked, box, [box, combo, &recent] {
        const QString file = ChooseWaveFile(box, ChosenSoundPath(combo));
        if (!file.isEmpty())
            recent.AddToComboBox(combo, file);
    });
    QObject::connect(play, &QPushButton::clicked, box, [combo] { PlayWaveFile(ChosenSoundPath(combo)); });
    return box;
}

} // namespace

// Index 0 serves the true side and index 1 the false side, matching m_sides and Side(). Both lists
// hold 16 entries and offer the shipped sounds.
CAlertSides::CAlertSides()
    : m_recent{std::make_unique<CRecentList>(QStringLiteral("WaveTrue"), 16),
               std::make_unique<CRecentList>(QStringLiteral("WaveFalse"), 16)}
{
    for (auto& recent : m_recent)
        recent->SetOfferedItems(ShippedSoundFiles());
}

CAlertSides::~CAlertSides() = default;

void CAlertSides::Build(QWidget* owner, QBoxLayout* layout)
{
    layout->addWidget(BuildAlertSideGroup(owner, QStringLiteral("True Alerts"), kTrueAlertSideIds, *m_recent[0], m_sides[0]));
    layout->addWidget(BuildAlertSideGroup(owner, QStringLiteral("False Alerts"), kFalseAlertSideIds, *m_recent[1], m_sides[1]));
}

// The controls must already exist; Fill before Build dereferences null pointers.
void CAlertSides::Fill(const AlertSideValues& onTrue, const AlertSideValues& onFalse)
{
    const AlertSideValues* values[2] = {&onTrue, &onFalse};
    for (int i = 0; i < 2; ++i) {
        const AlertSideControls& c = m_sides[i];
        c.bg->SetColor(values[i]->bg);
        c.fg->SetColor(values[i]->fg);
        c.text->setText(QString::fromStdString(values[i]->text));
        c.notify->setChecked(values[i]->notify);
        SelectRecentSound(*m_recent[i], c.wave, QString::fromStdString(values[i]->wave));
    }
}

// Read is const but still changes the recent lists, because constness does not pass through the
// unique_ptr. Each side's sound is added to its list before the value is returned.
void CAlertSides::Read(AlertSideValues& onTrue, AlertSideValues& onFalse, bool trimTexts) const
{
    AlertSideValues* values[2] = {&onTrue, &onFalse};
    for (int i = 0; i < 2; ++i) {
        const AlertSideControls& c = m_sides[i];
        values[i]->bg = c.bg->Color();
        values[i]->fg = c.fg->Color();
        values[i]->text = (trimTexts ? c.text->text().trimmed() : c.text->text()).toStdString();
        values[i]->notify = c.notify->isChecked();
        m_recent[i]->Add(ChosenSoundPath(c.wave));
        values[i]->wave = ChosenSoundPath(c.wave).toStdString();
    }
}

// Looks each control up by its id written as decimal text, and skips any it cannot find. The play
// ids are left out, so sounds can still be played while the side is disabled.
void EnableAlertSideControls(QWidget* owner, bool on)
{
    for (const AlertSideIds& ids : {kTrueAlertSideIds, kFalseAlertSideIds})
        for (int id : {ids.bg, ids.fg, ids.text, ids.notify, ids.wave, ids.browse})
            if (auto* w = owner->findChild<QWidget*>(QString::number(id)))
                w->setEnabled(on);
}
