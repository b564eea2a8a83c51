/*
 * Dialog that names one alert link of a grid and chooses its sound, working through
 * CAlertLinkTarget. The constructor decides whether the link already exists; the first show fills
 * the fields from it; OK either rewrites that link or appends a new one and then asks the grid to
 * redraw. The combo is filled from this dialog's own "AlertLink" recent list, while the chosen
 * sound is also added to the "WaveTrue" list.
 */
#include "formula_ui/alert_link_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "util/draw_helpers.h"
#include "util/profile_widgets.h"
#include "util/recent_list.h"
#include "pictures/button_pictures.h"
#include "formula_ui/alert_form_parts.h"
#include "formula_ui/formula_panel.h"

namespace {
const QString kRecentSection = QStringLiteral("AlertLink");
// The alert sounds the sheet and snapshot alert pages offer.
const QString kAlertSoundsSection = QStringLiteral("WaveTrue");
} // namespace

CAlertLinkDlg::CAlertLinkDlg(QWidget* parent, CAlertLinkTarget* grid, int visibleLink)
    : QDialog(parent), m_grid(grid), m_link(visibleLink), m_recent(new CRecentList(kRecentSection, 16)),
      m_name(NamedControl(new QLineEdit(this), 1049)), m_sound(NamedControl(new QComboBox(this), 1261))
{
    m_recent->SetOfferedItems(ShippedSoundFiles());
    setWindowTitle(QStringLiteral("Alert Link Properties"));
    QString name, wave;
    // Decided once, here. With no grid, or no visible link n (1-based), the dialog adds a new link
    // on OK.
    m_isNew = !(m_grid && m_grid->GetVisibleLink(m_link, &name, &wave));
    m_sound->setEditable(true);
    auto* browse = MakeDialogButton(this, QStringLiteral("..."), 1262);
    auto* play = NeverDefault(MakePlayButton(this, QString(), 1283));
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Alert Link Name:"), this), 0, 0);
    form->addWidget(m_name, 0, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("Sound:"), this), 1, 0);
    form->addWidget(m_sound, 1, 1);
    form->addWidget(browse, 1, 2);
    form->addWidget(play, 1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    AddOkCancel(this, layout, {});
    connect(browse, &QPushButton::clicked, this, &CAlertLinkDlg::OnBrowse);
    connect(play, &QPushButton::clicked, this, &CAlertLinkDlg::OnPlay);
}

// The recent list is not a QObject child, so nothing else deletes it.
CAlertLinkDlg::~CAlertLinkDlg() { delete m_recent; }

// Runs on every show; the flag inside InitDialog limits the filling to the first one.
void CAlertLinkDlg::showEvent(QShowEvent* event)
{
    InitDialog();
    QDialog::showEvent(event);
}

void CAlertLinkDlg::InitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_recent->FillComboBox(m_sound);
    QString name, wave;
    // Reads the link again because the constructor's copies of the name and sound went out of
    // scope.
    if (!m_isNew && m_grid->GetVisibleLink(m_link, &name, &wave)) {
        m_name->setText(name);
        SelectRecentSound(*m_recent, m_sound, wave);
    }
}

void CAlertLinkDlg::OnBrowse()
{
    const QString chosen = ChooseWaveFile(this, ChosenSoundPath(m_sound));
    if (!chosen.isEmpty())
        m_recent->AddToComboBox(m_sound, chosen);   // a browsed file is the most recent one
}

void CAlertLinkDlg::OnPlay()
{
    PlayWaveFile(ChosenSoundPath(m_sound));
}

void CAlertLinkDlg::accept()
{
    // Neither field is required: a link may stay unnamed and silent.
    const QString name = m_name->text();
    const QString sound = ChosenSoundPath(m_sound);
    // A temporary 16-entry list. The "AlertLink" list itself changes only through "...".
    CRecentList(kAlertSoundsSection, 16).Add(sound);
    // With no grid nothing is stored, but the dialog still closes as accepted.
    if (m_grid) {
        if (!m_isNew)
            m_grid->SetVisibleLink(m_link, name, sound);
        else
            m_grid->AppendLink(name, sound);
        m_grid->Redraw();
    }
    QDialog::accept();
}
