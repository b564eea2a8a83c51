/*
 * Shows the market time in a small tool window, with digits sized to fill it and a face coloured
 * by connection state and time alerts, plus a dialog to edit its colours, font, flags and alerts.
 * The constructor reads settings from the profile, creates the face widget and starts a one-second
 * timer. Each tick refreshes the title from the feed's status and repaints the face, which calls
 * back into DrawFace using the font FitFont last stored. EditProperties copies the clock's values
 * into the properties dialog; exec loads them into widgets and accept reads them back. Only on
 * acceptance does the clock take the values, save them to the profile and replace the shared alert
 * list.
 */
#include "app/market_clock.h"

#include "app/app_dialogs.h"
#include "util/program_icon.h"

#include "framework/frame_timers.h"
#include "app/main_frame.h"
#include "util/app_preferences.h"
#include "util/color_button.h"
#include "util/color_math.h"
#include "util/draw_helpers.h"
#include "util/list_helpers.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/dialog_fitting.h"
#include "util/profile_widgets.h"
#include "util/report_columns.h"
#include "util/recent_list.h"
#include "util/text_format.h"
#include "pictures/button_pictures.h"
#include "marketdata/data_feed.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kSection = QStringLiteral("MarketClock");
// Also keys the recent-sound list and the saved alert-list column widths.
const QString kPropertiesSection = QStringLiteral("MarketClockProperties");
// FitFont stretches the font until this sample fills the window's width; the spaces leave a margin
// around the real time text.
const QString kSample = QStringLiteral(" 00:00:00 ");

// The sound box's recent files, with the program's own sounds offered after them.
CRecentList RecentSounds()
{
    // Each call builds a new list over the properties section; callers use it once and drop it.
    CRecentList recent(kPropertiesSection, 10);
    recent.SetOfferedItems(ShippedSoundFiles());
    return recent;
}

// The clock face: the dialog draws it; right-click or double-click opens the properties.
class CClockFace final : public QWidget {
public:
    explicit CClockFace(CMarketClockDlg* clock) : QWidget(clock), m_clock(clock)
    {
        // Named by its control id, as every widget in both dialogs is.
        setObjectName(QString::number(CMarketClockDlg::IDC_FACE));
        // DrawFace fills the whole rect, so Qt need not erase the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_clock->DrawFace(p, rect());
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { m_clock->EditProperties(); }
    void contextMenuEvent(QContextMenuEvent*) override { m_clock->EditProperties(); }

private:
    CMarketClockDlg* m_clock;
};

// Pads the twelve-hour hour and the minute to two digits, then adds the suffix ToTwelveHour gives;
// minute 5 prints as 05.
QString AlertTimeText(int hour, int minute)
{
    const TwelveHour twelve = ToTwelveHour(hour);
    return QString::asprintf("%02d:%02d%s", twelve.hour, minute, twelve.suffix);
}

} // namespace

// --- CMarketClockDlg -------------------------------------------------------------------------

CMarketClockDlg::CMarketClockDlg(QWidget* parent, bool show) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("MarketClock"));
    setModal(false);
    setMinimumSize(96, 48);
    setWindowIcon(ProgramWindowIcon());
    ShowTitle(QStringLiteral("Market Clock"));
    // Colours are stored in the profile as plain integers. The text defaults to 0, the face to
    // grey 192, and a bad connection to a darker grey 128.
    m_fg = std::uint32_t(GetProfileInt(kSection, QStringLiteral("FG"), 0));
    m_bg = std::uint32_t(GetProfileInt(kSection, QStringLiteral("BG"), int(MakeColorRef(192, 192, 192))));
    m_badConn = std::uint32_t(GetProfileInt(kSection, QStringLiteral("BadConn"), int(MakeColorRef(128, 128, 128))));
    // Always-on-top defaults off and the server line defaults on.
    m_alwaysOnTop = GetProfileYesNo(kSection, QStringLiteral("AlwaysOnTop"), 0);
    m_showServerName = GetProfileYesNo(kSection, QStringLiteral("ShowServerName"), 1);
    if (!LoadProfileFont(kSection, m_userFont))
        m_userFont = g_AppPreferences.DefaultFont;

    // The face is a child covering the whole client area and does all the drawing. resize gives a
    // default size, which RestoreWindowPos may then replace.
    m_face = new CClockFace(this);
    resize(220, 90);
    m_face->setGeometry(rect());
    RestoreWindowPos(this, kSection, true, !show);
    if (show)
        QDialog::show();
    // Applied after the window may have been shown.
    SetTopMost(this, m_alwaysOnTop != 0);
    // Runs only once the size is settled, because it measures rect().
    FitFont();
    // The id is kept so timerEvent handles only this timer and passes others to the base class.
    m_timer = startTimer(1000);
}

CMarketClockDlg::~CMarketClockDlg()
{
    SaveWindowPos(this, kSection, true);
}

void CMarketClockDlg::closeEvent(QCloseEvent* e)
{
    // Closing only hides the clock; the frame remembers it as hidden.
    hide();
    // The main frame records the clock as hidden.
    CMainFrame::HideMarketClockSetting();
    // Ignoring the event keeps the dialog alive, and its timer keeps running while it is hidden.
    e->ignore();
}

void CMarketClockDlg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // Skips zero sizes; otherwise the font is refitted and the face follows the new size.
    if (width() > 0 && height() > 0) {
        FitFont();
        m_face->setGeometry(0, 0, width(), height());
    }
}

void CMarketClockDlg::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == m_timer)
        OnTimerTick();
    else
        QDialog::timerEvent(e);
}

void CMarketClockDlg::OnTimerTick()
{
    QString text;
    if (g_pDataFeed) {
        bool known = false;
        // Without a feed the text stays empty, and the title falls back to the plain name.
        text = QString::fromUtf8(g_pDataFeed->GetConnectionStatusText(g_AppPreferences.QuestionableBad != 0, &known));
    }
    // The title changes only when the status changes, because ShowTitle refits the window's width
    // each time.
    if (text != m_statusText) {
        ShowTitle(text.isEmpty() ? QStringLiteral("Market Clock") : QStringLiteral("Status: ") + text);
        m_statusText = text;
    }
    // Repaints synchronously every second, so the time and face colour advance even when the
    // status is unchanged.
    m_face->repaint();
}

void CMarketClockDlg::ShowTitle(const QString& title)
{
    setWindowTitle(title);
    // The caption carries the connection's state: never cut, the clock is at least as wide,
    // widened where it stands and kept on its screen.
    FitWindowToTitle(this);
    // The title's width becomes the floor, so the user cannot shrink the window enough to cut the
    // caption.
    setMinimumWidth(WindowWidthForTitle(this, title));
}

void CMarketClockDlg::FitFont()
{
    const QRect client = rect();
    if (client.width() <= 0 || client.height() <= 0)
        return;
    // The digits fill the window both ways: the height of the user's face is fitted to the
    // window's height, then its width is stretched (or narrowed) until the sample fills the width.
    QFont font = FontFromLogFont(m_userFont);
    font.setStretch(100);
    int size = 1;
    // Finds the largest pixel size, up to 1999, whose line height fits the client height. If even
    // size 1 is too tall, size stays 1.
    for (int s = 1; s < 2000; ++s) {
        font.setPixelSize(s);
        if (QFontMetrics(font).height() > client.height())
            break;
        size = s;
    }
    font.setPixelSize(size);
    const int natural = QFontMetrics(font).horizontalAdvance(kSample);
    // First guess scales the stretch by width over natural advance. For example, a 220-pixel
    // client and a 110-pixel sample give 200. The result is clamped to Qt's stretch range of 1 to
    // 4000, and a zero advance leaves it at 100.
    int stretch = natural > 0 ? std::clamp(int(qint64(client.width()) * 100 / natural), 1, 4000) : 100;
    const auto advance = [&](int st) {
        font.setStretch(st);
        return QFontMetrics(font).horizontalAdvance(kSample);
    };
    // Grows while one more step still fits, then shrinks while the current step overflows. This
    // lands on the widest stretch that fits, or on 1.
    while (stretch < 4000 && advance(stretch + 1) <= client.width())
        ++stretch;
    while (stretch > 1 && advance(stretch) > client.width())
        --stretch;
    font.setStretch(stretch);
    m_clockFont = font;
}

QString CMarketClockDlg::ServerText() const
{
    // Empty when the server line is turned off or there is no feed; DrawFace then gives all the
    // height to the time.
    if (!m_showServerName || !g_pDataFeed)
        return {};
    QString text = QString::fromUtf8(g_pDataFeed->GetServerName());
    // For this feed kind, three feed parameters are appended as S, H and L values.
    if (g_pDataFeed->GetFeedKind() == kFeedKindESignal)
        text += QString::asprintf(" S%d/H%d/L%d", int(g_pDataFeed->GetParam(20003)),
                                  int(g_pDataFeed->GetParam(20004)), int(g_pDataFeed->GetParam(20005)));
    return text;
}

QString CMarketClockDlg::TimeText() const
{
    return QString::fromStdString(MarketTimeText());
}

QColor CMarketClockDlg::FaceColor() const
{
    // A bad connection overrides every alert.
    if (FeedReportsBadConnection(g_pDataFeed))
        return ColorFromRef(m_badConn);
    // The first valid alert, in list order, whose start is at or before the current server second
    // and whose end is after it wins. For example, 09:30–16:00 gives 34200–57600 and matches t =
    // 36000. An alert whose end is earlier than its start can never match.
    const int t = int(g_serverSecondsOfDay);
    for (const CTimeAlert& alert : CTimeAlertList::Instance().Alerts()) {
        if (!alert.IsValid())
            continue;
        const int start = alert.m_startHour * 3600 + alert.m_startMinute * 60;
        const int end = alert.m_endHour * 3600 + alert.m_endMinute * 60;
        if (start <= t && end > t)
            return ColorFromRef(alert.m_color);
    }
    return ColorFromRef(m_bg);
}

void CMarketClockDlg::DrawFace(QPainter& p, const QRect& rect) const
{
    const QColor face = FaceColor();
    p.fillRect(rect, face);
    const QString server = ServerText();
    QFont small = font();
    small.setPixelSize(11);
    small.setWeight(QFont::Normal);
    // The server line is 11 pixels high in the dialog's font. The time is centred in the height
    // left above it.
    const int serverHeight = server.isEmpty() ? 0 : QFontMetrics(small).height();
    // An alert's colour can be as dark as the text (black is the colour button's start): the
    // time stays readable whatever fills the face.
    const QColor text = ColorFromRef(ReadableTextColor(m_fg, RefFromColor(face)));
    p.setPen(text);
    p.setFont(m_clockFont);
    p.drawText(QRect(rect.left(), rect.top(), rect.width(), rect.height() - serverHeight),
               Qt::AlignCenter, TimeText());
    if (!server.isEmpty()) {
        p.setFont(small);
        p.drawText(QRect(rect.left(), rect.bottom() - serverHeight, rect.width(), serverHeight),
                   Qt::AlignHCenter | Qt::AlignTop, server);
    }
}

void CMarketClockDlg::EditProperties()
{
    // The dialog edits copies, including a copy of the alert list, so Cancel leaves the clock and
    // the shared list untouched.
    CMarketClockPropertiesDlg dialog(this);
    dialog.m_fg = m_fg;
    dialog.m_bg = m_bg;
    dialog.m_badConn = m_badConn;
    dialog.m_alwaysOnTop = m_alwaysOnTop;
    dialog.m_showServerName = m_showServerName;
    dialog.m_font = m_userFont;
    dialog.m_alerts = CTimeAlertList::Instance().Alerts();
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_userFont = dialog.m_font;
    // Refits at once, because a new face changes both the height fit and the stretch.
    FitFont();
    SaveProfileFont(kSection, m_userFont);
    m_fg = dialog.m_fg;
    m_bg = dialog.m_bg;
    m_badConn = dialog.m_badConn;
    m_alwaysOnTop = dialog.m_alwaysOnTop;
    m_showServerName = dialog.m_showServerName;
    // Replaces the shared list wholesale and persists it before the clock's own settings are
    // written.
    CTimeAlertList::Instance().Alerts() = dialog.m_alerts;
    CTimeAlertList::Instance().Save();
    WriteProfileInt(kSection, QStringLiteral("FG"), int(m_fg));
    WriteProfileInt(kSection, QStringLiteral("BG"), int(m_bg));
    WriteProfileInt(kSection, QStringLiteral("BadConn"), int(m_badConn));
    WriteProfileYesNo(kSection, QStringLiteral("ShowServerName"), m_showServerName);
    WriteProfileYesNo(kSection, QStringLiteral("AlwaysOnTop"), m_alwaysOnTop);
    SetTopMost(this, m_alwaysOnTop != 0);
    // Repaints with the new colours and flags without waiting for the next tick.
    update();
    m_face->update();
}

// --- CMarketClockPropertiesDlg ---------------------------------------------------------------

CMarketClockPropertiesDlg::CMarketClockPropertiesDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Market Clock Properties"));
    auto* top = new QVBoxLayout(this);
    auto* colours = new QGridLayout;
    // Adds a label and a colour button to the given row of the colours grid.
    auto colourButton = [&](int id, const QString& label, int row) {
        auto* b = new CColorButton(this);
        b->setObjectName(QString::number(id));
        colours->addWidget(new QLabel(label, this), row, 0);
        colours->addWidget(b, row, 1);
        return b;
    };
    m_textColor = colourButton(IDC_TEXT_COLOR, QStringLiteral("Text:"), 0);
    m_bgColor = colourButton(IDC_BG_COLOR, QStringLiteral("BG:"), 1);
    m_badConnColor = colourButton(IDC_BADCONN_COLOR, QStringLiteral("Bad Connection:"), 2);
    top->addLayout(colours);

    auto* alerts = new QGroupBox(QStringLiteral("Time Alerts"), this);
    auto* grid = new QGridLayout(alerts);
    // The table is read-only and selected by whole rows. Alerts are built from the fields below
    // and added with Add, not edited in place.
    m_list = new QTableWidget(0, 4, alerts);
    m_list->setObjectName(QString::number(IDC_ALERT_LIST));
    m_list->setHorizontalHeaderLabels({QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("Color"),
                                       QStringLiteral("Sound")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    const QFontMetrics fm(font());
    // Default column widths come from sample texts; saved widths, where present, then replace
    // them.
    SetReportColumnWidths(m_list->horizontalHeader(),
                          {fm.horizontalAdvance(QStringLiteral("00:00PM XX")), fm.horizontalAdvance(QStringLiteral("00:00PM XX")),
                           fm.horizontalAdvance(QStringLiteral("BGXX")),
                           fm.horizontalAdvance(QStringLiteral("/usr/share/sounds/opening-bell.wav"))});
    LoadListColumnProfile(kPropertiesSection, m_list->horizontalHeader(), 4);
    grid->addWidget(m_list, 0, 0, 1, 4);
    m_start = new QTimeEdit(alerts);
    m_start->setObjectName(QString::number(IDC_START));
    m_start->setDisplayFormat(QStringLiteral("hh:mm AP"));
    m_end = new QTimeEdit(alerts);
    m_end->setObjectName(QString::number(IDC_END));
    m_end->setDisplayFormat(QStringLiteral("hh:mm AP"));
    grid->addWidget(new QLabel(QStringLiteral("Start Time:"), alerts), 1, 0);
    grid->addWidget(m_start, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("End Time:"), alerts), 1, 2);
    grid->addWidget(m_end, 1, 3);
    m_alertColor = new CColorButton(alerts);
    m_alertColor->setObjectName(QString::number(IDC_ALERT_COLOR));
    grid->addWidget(new QLabel(QStringLiteral("Color:"), alerts), 2, 0);
    grid->addWidget(m_alertColor, 2, 1);
    m_sound = new QComboBox(alerts);
    // Editable, so a typed path is accepted as well as one picked from the list.
    m_sound->setEditable(true);
    m_sound->setObjectName(QString::number(IDC_SOUND));
    auto* browse = new QPushButton(QStringLiteral("..."), alerts);
    browse->setObjectName(QString::number(IDC_BROWSE));
    auto* play = MakePlayButton(alerts, QStringLiteral("Play"), IDC_PLAY);
    grid->addWidget(m_sound, 3, 0, 1, 2);
    grid->addWidget(browse, 3, 2);
    grid->addWidget(play, 3, 3);
    auto* add = new QPushButton(QStringLiteral("&Add"), alerts);
    add->setObjectName(QString::number(IDC_ADD));
    auto* remove = new QPushButton(QStringLiteral("&Remove"), alerts);
    remove->setObjectName(QString::number(IDC_REMOVE));
    grid->addWidget(add, 4, 2);
    grid->addWidget(remove, 4, 3);
    top->addWidget(alerts);

    auto* fontGroup = new QGroupBox(QStringLiteral("Font"), this);
    auto* fontRow = new QHBoxLayout(fontGroup);
    m_sample = new QLabel(QStringLiteral("Sample"), fontGroup);
    m_sample->setObjectName(QString::number(IDC_SAMPLE));
    auto* fontButton = new QPushButton(QStringLiteral("&Font"), fontGroup);
    fontButton->setObjectName(QString::number(IDC_FONT));
    fontRow->addWidget(m_sample, 1);
    fontRow->addWidget(fontButton);
    top->addWidget(fontGroup);
    m_onTop = new QCheckBox(QStringLiteral("Always On &Top"), this);
    m_onTop->setObjectName(QString::number(IDC_ON_TOP));
    m_showServer = new QCheckBox(QStringLiteral("Show Server Name "), this);
    m_showServer->setObjectName(QString::number(IDC_SHOW_SERVER));
    top->addWidget(m_onTop);
    top->addWidget(m_showServer);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    top->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &CMarketClockPropertiesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &CMarketClockPropertiesDlg::OnAdd);
    connect(remove, &QPushButton::clicked, this, &CMarketClockPropertiesDlg::OnRemove);
    connect(browse, &QPushButton::clicked, this, [this] {
        // Browsing starts from the current path. A chosen file joins the recent list and the combo
        // box.
        const QString file = ChooseWaveFile(this, ChosenSoundPath(m_sound));
        if (!file.isEmpty())
            RecentSounds().AddToComboBox(m_sound, file);
    });
    connect(play, &QPushButton::clicked, this, [this] {
        if (const QString sound = ChosenSoundPath(m_sound); !sound.isEmpty())
            PlayWaveFile(sound);
    });
    connect(fontButton, &QPushButton::clicked, this, [this] {
        // Only m_font and the sample change here; the clock takes the font after the dialog is
        // accepted.
        if (ChooseLogFont(this, m_font))
            m_sample->setFont(FontFromLogFont(m_font));
    });
}

CMarketClockPropertiesDlg::~CMarketClockPropertiesDlg()
{
    // Column widths the user dragged are saved for the next opening.
    SaveListColumnProfile(kPropertiesSection, m_list->horizontalHeader(), 4);
}

int CMarketClockPropertiesDlg::exec()
{
    // Widgets are loaded here, not in the constructor, because the caller sets the public fields
    // after construction.
    m_sample->setFont(FontFromLogFont(m_font));
    m_onTop->setChecked(m_alwaysOnTop != 0);
    m_showServer->setChecked(m_showServerName != 0);
    InitColorButton(m_textColor, m_fg);
    InitColorButton(m_bgColor, m_bg);
    InitColorButton(m_badConnColor, m_badConn);
    InitColorButton(m_alertColor, -1);
    RecentSounds().FillComboBox(m_sound);
    FillList();
    return QDialog::exec();
}

void CMarketClockPropertiesDlg::FillList()
{
    // Rebuilds the table from m_alerts, so each row index equals its index in m_alerts, which
    // OnRemove relies on.
    m_list->setRowCount(0);
    for (const CTimeAlert& a : m_alerts) {
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        m_list->setItem(row, 0, new QTableWidgetItem(AlertTimeText(a.m_startHour, a.m_startMinute)));
        m_list->setItem(row, 1, new QTableWidgetItem(AlertTimeText(a.m_endHour, a.m_endMinute)));
        auto* colour = new QTableWidgetItem;
        colour->setBackground(ColorFromRef(a.m_color));
        m_list->setItem(row, 2, colour);
        // Shows the sound's name, with the full path as a tooltip.
        auto* sound = new QTableWidgetItem(SoundNameOf(QString::fromStdString(a.m_wavePath)));
        sound->setToolTip(QString::fromStdString(a.m_wavePath));
        m_list->setItem(row, 3, sound);
    }
}

void CMarketClockPropertiesDlg::OnAdd()
{
    CTimeAlert a;
    a.SetStart(m_start->time());
    a.SetEnd(m_end->time());
    a.m_color = m_alertColor->Color();
    // The chosen sound is also pushed into the recent list when it is not empty.
    const QString sound = ChosenSoundPath(m_sound);
    a.m_wavePath = sound.toStdString();
    if (!sound.isEmpty())
        RecentSounds().AddToComboBox(m_sound, sound);
    m_alerts.push_back(a);
    // Sorted by start. The stable sort keeps alerts with equal starts in the order they were
    // added, and FaceColor then prefers the earlier one.
    std::stable_sort(m_alerts.begin(), m_alerts.end(),
                     [](const CTimeAlert& x, const CTimeAlert& y) { return x.StartSeconds() < y.StartSeconds(); });
    FillList();
}

void CMarketClockPropertiesDlg::OnRemove()
{
    const int row = GetFocusedSelectedItem(m_list);
    // Returns when nothing is selected (a negative row) or when the row is out of range.
    if (row < 0 || row >= int(m_alerts.size()))
        return;
    m_alerts.erase(m_alerts.begin() + row);
    FillList();
}

void CMarketClockPropertiesDlg::accept()
{
    // Copies the colours and flags out of the widgets before the dialog closes; the font and
    // alerts were already updated as they were edited.
    m_fg = m_textColor->Color();
    m_bg = m_bgColor->Color();
    m_badConn = m_badConnColor->Color();
    m_alwaysOnTop = m_onTop->isChecked() ? 1 : 0;
    m_showServerName = m_showServer->isChecked() ? 1 : 0;
    QDialog::accept();
}
