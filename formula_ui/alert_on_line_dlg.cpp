/*
 * Dialog for an alert on a drawn chart line. CLineKindButton paints the line's kind as a small
 * drawn image with the line description beside it, and LineKindImage maps a kind to one of those
 * images. The caller sets the public fields; the first show runs InitDialog, which loads them into
 * the controls and optionally overrides the colours and the direction with the saved "AlertOnLine"
 * defaults. OK checks the symbol and the direction, copies the controls back into the fields and
 * saves those defaults. Save, Load and Delete keep alert profiles keyed by description through the
 * shared helpers.
 */
#include "formula_ui/alert_on_line_dlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "util/centre_window.h"
#include "util/color_button.h"
#include "util/draw_helpers.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "util/recent_list.h"
#include "formula/alert_profile_list.h"
#include "formula_ui/alert_form_parts.h"
#include "formula_ui/formula_panel.h"

namespace {
const QString kSection = QStringLiteral("AlertOnLine");

// The seven line images, drawn: line, ray, extended, retracement, regression, speed-resistance
// and note.
void DrawLineImage(QPainter& p, const QRect& r, int image)
{
    // Saving and restoring around the drawing leaves the caller's pen and render hints as they
    // were.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkBlue, 1.5));
    // Runs from bottom-left to top-right, inset 2 px across and 3 px down.
    const QPointF a(r.left() + 2, r.bottom() - 3), b(r.right() - 2, r.top() + 3);
    switch (image) {
    case 0: p.drawLine(a, b); break;
    case 1: p.drawLine(a, b); p.drawEllipse(a, 1.5, 1.5); break;
    case 2: p.drawLine(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.top())); break;
    case 3:
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(r.left() + 1, r.top() + 3 + 4 * i), QPointF(r.right() - 1, r.top() + 3 + 4 * i));
        break;
    case 4: p.drawLine(a, b); p.setPen(QPen(Qt::darkBlue, 1, Qt::DotLine)); p.drawLine(a + QPointF(0, -4), b + QPointF(0, -4)); break;
    case 5: p.drawLine(a, b); p.drawLine(a, QPointF(r.right() - 2, r.center().y())); break;
    default: p.drawRect(r.adjusted(2, 3, -2, -3)); break;
    }
    p.restore();
}
} // namespace

// For example, kind 3 gives 2, kind 7 gives 5, kind 6 gives 6, and kind 0 or 8 falls back to 0.
int LineKindImage(int kind)
{
    if (kind >= 1 && kind <= 5)
        return kind - 1;
    if (kind == 6)
        return 6;
    if (kind == 7)
        return 5;
    return 0;
}

namespace {
// The text starts after the 16-px image drawn at x = 1, leaving a small gap.
constexpr int kLineTextLeft = 18;
} // namespace

// The line is told by its description: the button is as wide as the whole text after the image.
QSize CLineKindButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // For example, text 100 px wide gives a width of 18 + 100 + 4 = 122. The height is the font
    // height plus 6, but never less than 22.
    return {kLineTextLeft + metrics.horizontalAdvance(m_description) + 4, std::max(22, metrics.height() + 6)};
}

void CLineKindButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    // Centres the 16-px image vertically; a 22-px-high button gives top = 3.
    const int top = (height() - 16) / 2;
    DrawLineImage(p, QRect(1, top, 16, 16), LineKindImage(m_kind));
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(QRect(kLineTextLeft, 0, width() - kLineTextLeft, height()), Qt::AlignVCenter | Qt::AlignLeft,
               m_description);
}

CAddAlertOnLineDlg::CAddAlertOnLineDlg(QWidget* parent)
    : QDialog(parent), m_recentSounds(new CRecentList(kSection, 16)),
      m_fgButton(NamedControl(new CColorButton(this), 1537)), m_bgButton(NamedControl(new CColorButton(this), 1538)),
      m_soundCombo(NamedControl(new QComboBox(this), 1194)),
      m_descriptionCombo(NamedControl(new QComboBox(this), 1335)),
      m_symbolEdit(NamedControl(new QLineEdit(this), 1255)),
      m_directionCombo(NamedControl(new QComboBox(this), 1067)),
      m_autoResetCheck(NamedControl(new QCheckBox(QStringLiteral("Auto Reset"), this), 1474)),
      m_lineButton(NamedControl(new CLineKindButton(this), 1586)), m_noticeLabel(new QLabel(this))
{
    m_noticeLabel->setObjectName(QStringLiteral("lineNotice"));
    m_noticeLabel->setWordWrap(true);
    m_noticeLabel->hide();
    m_recentSounds->SetOfferedItems(ShippedSoundFiles());
    setWindowTitle(QStringLiteral("Add Alert on Line"));
    m_soundCombo->setEditable(true);
    m_descriptionCombo->setEditable(true);
    m_descriptionCombo->setInsertPolicy(QComboBox::NoInsert);
    // Keeps the line button from becoming the default button when it takes focus.
    m_lineButton->setAutoDefault(false);
    m_lineButton->setMinimumHeight(22);

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(m_lineButton, row++, 0, 1, 2);
    grid->addWidget(m_noticeLabel, row++, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Symbol:"), this), row, 0);
    grid->addWidget(m_symbolEdit, row++, 1);
    auto* directionLabel = new QLabel(QStringLiteral("&Direction:"), this);
    directionLabel->setBuddy(m_directionCombo);
    grid->addWidget(directionLabel, row, 0);
    grid->addWidget(m_directionCombo, row++, 1);
    const AlertSoundButtons sound = AddAlertSoundRow(this, grid, row, m_soundCombo);
    AddAlertColorRows(this, grid, row, m_fgButton, m_bgButton);
    grid->addWidget(m_autoResetCheck, row++, 0, 1, 2);

    const AlertProfileButtons profile = MakeAlertProfileRow(this, m_descriptionCombo);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(profile.layout);
    AddOkCancel(this, layout, {});

    connect(sound.preview, &QPushButton::clicked, this, [this] { PreviewAlertSound(m_soundCombo); });
    connect(sound.browse, &QPushButton::clicked, this, [this] {
        const QString chosen = ChooseWaveFile(this, ChosenSoundPath(m_soundCombo));
        if (!chosen.isEmpty())
            m_recentSounds->AddToComboBox(m_soundCombo, chosen);   // a browsed file is the most recent one
    });
    connect(profile.save, &QPushButton::clicked, this, &CAddAlertOnLineDlg::OnSaveProfile);
    connect(profile.load, &QPushButton::clicked, this, &CAddAlertOnLineDlg::OnLoadProfile);
    connect(profile.remove, &QPushButton::clicked, this, &CAddAlertOnLineDlg::OnDeleteProfile);
}

CAddAlertOnLineDlg::~CAddAlertOnLineDlg() { delete m_recentSounds; }

void CAddAlertOnLineDlg::setVisible(bool visible)
{
    // Centred before it shows: filled from its show event, it grew after it was placed and stood
    // off centre, right and low; and the window system centred it over the hidden alert window
    // that owns it, not over the program's window.
    PrepareToShow(this, visible, m_centred, [this] { InitDialog(); });
    QDialog::setVisible(visible);
}

void CAddAlertOnLineDlg::SelectSound(const QString& sound)
{
    SelectRecentSound(*m_recentSounds, m_soundCombo, sound);
}

// Guarded so that a second show cannot append the direction rows again or overwrite what the user
// changed.
void CAddAlertOnLineDlg::InitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    FillAlertProfileDescriptions(m_descriptionCombo);
    if (m_useSavedDefaults) {
        // The saved defaults replace the caller's values only when asked. Colours go through int,
        // so 0xFFFFFF is stored as 16777215 and comes back unchanged.
        m_fgColor = uint32_t(GetProfileInt(kSection, QStringLiteral("FG"), int(m_fgColor)));
        m_bgColor = uint32_t(GetProfileInt(kSection, QStringLiteral("BG"), int(m_bgColor)));
        m_direction = GetProfileInt(kSection, QStringLiteral("Direction"), m_direction);
    }
    InitColorButton(m_fgButton, m_fgColor);
    InitColorButton(m_bgButton, m_bgColor);
    m_recentSounds->FillComboBox(m_soundCombo);
    SelectSound(m_sound);
    m_descriptionCombo->setEditText(m_description);
    m_symbolEdit->setText(m_symbol);
    // The symbol is shown read-only; accept still refuses an empty one.
    m_symbolEdit->setEnabled(false);
    m_autoResetCheck->setChecked(m_autoReset);
    m_directionCombo->addItem(QStringLiteral("At or Above (>=)"), 1);
    m_directionCombo->addItem(QStringLiteral("At or Below (<=)"), 2);
    // If m_direction is neither 1 nor 2, findData returns -1 and no row is selected, so OK then
    // asks for a direction.
    m_directionCombo->setCurrentIndex(m_directionCombo->findData(m_direction));
    m_lineButton->m_kind = m_lineKind;
    m_lineButton->m_description = m_lineDescription;
    m_lineButton->updateGeometry();
    m_lineButton->update();
    m_noticeLabel->setText(m_notice);
    m_noticeLabel->setVisible(!m_notice.isEmpty());
    // The window was sized before the line and the notice were known: without this a long
    // description or a wrapped notice is cut. The window is centred at this size as it shows.
    layout()->activate();
    adjustSize();
}

// Every control is read first and nothing is written to the fields until both checks pass, so a
// refused OK leaves the fields as they were.
void CAddAlertOnLineDlg::accept()
{
    const uint32_t bg = m_bgButton->Color();
    const uint32_t fg = m_fgButton->Color();
    const bool autoReset = m_autoResetCheck->isChecked();
    const QString sound = ChosenSoundPath(m_soundCombo);
    const QString description = m_descriptionCombo->currentText().trimmed();
    const QString symbol = m_symbolEdit->text().trimmed();
    if (symbol.isEmpty()) {
        ShowFormulaMessage(this, kMsgProvideSymbol);
        return;
    }
    const int directionRow = m_directionCombo->currentIndex();
    if (directionRow < 0) {
        ShowFormulaMessage(this, kMsgSelectDirection);
        return;
    }
    m_bgColor = bg;
    m_fgColor = fg;
    m_autoReset = autoReset;
    m_sound = sound;
    m_description = description;
    m_symbol = symbol;
    m_direction = m_directionCombo->itemData(directionRow).toInt();
    // Saved on every OK; they are read back only by a later dialog whose m_useSavedDefaults is
    // set.
    WriteProfileInt(kSection, QStringLiteral("FG"), int(m_fgColor));
    WriteProfileInt(kSection, QStringLiteral("BG"), int(m_bgColor));
    WriteProfileInt(kSection, QStringLiteral("Direction"), m_direction);
    QDialog::accept();
}

// Stores the current settings under the trimmed description; the symbol and the line are not part
// of the profile.
void CAddAlertOnLineDlg::OnSaveProfile()
{
    const QString description = m_descriptionCombo->currentText().trimmed();
    if (description.isEmpty()) {
        ShowFormulaMessage(this, kMsgProvideDescription);
        return;
    }
    CAlertProfile profile;
    profile.m_backColor = m_bgButton->Color();
    profile.m_foreColor = m_fgButton->Color();
    profile.m_autoReset = m_autoResetCheck->isChecked();
    profile.m_sound = ChosenSoundPath(m_soundCombo).toStdString();
    profile.m_description = description.toStdString();
    const int directionRow = m_directionCombo->currentIndex();
    // With no direction selected, the profile stores 0.
    profile.m_direction = directionRow >= 0 ? m_directionCombo->itemData(directionRow).toInt() : 0;
    CAlertProfileList& list = CAlertProfileList::Instance();
    list.SetProfile(profile.m_description, profile);
    WriteAlertProfiles(this);
    // The combo gains the description even when writing the file failed, since the list in memory
    // already holds the profile.
    AddComboTextOnce(m_descriptionCombo, description);
}

// Changes only the colours, the sound, auto reset and the direction; the description text and the
// symbol stay as they are. A stored direction other than 1 or 2 leaves no direction selected.
void CAddAlertOnLineDlg::OnLoadProfile()
{
    const CAlertProfile* profile = ProfileToLoad(m_descriptionCombo);
    if (!profile)
        return;
    m_bgButton->SetColor(profile->m_backColor);
    m_fgButton->SetColor(profile->m_foreColor);
    m_autoResetCheck->setChecked(profile->m_autoReset != 0);
    SelectSound(QString::fromStdString(profile->m_sound));
    m_directionCombo->setCurrentIndex(m_directionCombo->findData(profile->m_direction));
}

void CAddAlertOnLineDlg::OnDeleteProfile()
{
    DeleteAlertProfile(this, m_descriptionCombo);
}
