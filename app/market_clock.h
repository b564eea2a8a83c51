#pragma once
// CMarketClockDlg: a small modeless, resizable window with the market time in large digits, the
// feed server's name under it, its face coloured by the connection (bad connection) and by the
// time alerts; its caption carries the feed's connection status. Closing only hides it.
// CMarketClockPropertiesDlg edits its colours, font, options and the program-wide time alerts.
// Profile section "MarketClock": "FG", "BG", "BadConn", "AlwaysOnTop", "ShowServerName", the
// font entries and "WindowPos".

#include "util/log_font.h"
#include "formula/time_alert_list.h"

#include <QDialog>
#include <QFont>
#include <QString>
#include <cstdint>
#include <vector>

class CColorButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;
class QTimeEdit;

class CMarketClockDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDC_FACE = 1025 };
    CMarketClockDlg(QWidget* parent, bool show);
    ~CMarketClockDlg() override;

    // One timer tick: caption from the feed's status text, face repainted.
    void OnTimerTick();
    // The colour the face has now (bad connection, else the first active alert, else "BG").
    QColor FaceColor() const;
    QString ServerText() const;
    QString TimeText() const;
    const QFont& ClockFont() const { return m_clockFont; }
    void FitFont();
    // Opens the properties dialog (right-click or double-click on the face).
    void EditProperties();
    // Draws the face into a rectangle.
    void DrawFace(class QPainter& p, const QRect& rect) const;

    std::uint32_t m_fg = 0, m_bg = 0xC0C0C0, m_badConn = 0x808080;
    int m_alwaysOnTop = 0;
    int m_showServerName = 1;
    LogFont m_userFont;

protected:
    void closeEvent(QCloseEvent* e) override;
    // Escape closes the clock as its close box does, so that the frame remembers it hidden.
    void reject() override { close(); }
    void resizeEvent(QResizeEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    // Sets the caption and widens the clock to show all of it.
    void ShowTitle(const QString& title);
    QWidget* m_face;
    QString m_statusText;
    QFont m_clockFont;
    int m_timer = 0;
    bool m_saved = false;
};

class CMarketClockPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_TEXT_COLOR = 1107, IDC_BG_COLOR = 1082, IDC_BADCONN_COLOR = 1109, IDC_ALERT_LIST = 1153,
        IDC_START = 1162, IDC_END = 1163, IDC_ALERT_COLOR = 1110, IDC_SOUND = 1049, IDC_BROWSE = 1164,
        IDC_PLAY = 1196, IDC_ADD = 1029, IDC_REMOVE = 1055, IDC_SAMPLE = 1113, IDC_FONT = 1047,
        IDC_ON_TOP = 1165, IDC_SHOW_SERVER = 1361,
    };
    explicit CMarketClockPropertiesDlg(QWidget* parent = nullptr);
    ~CMarketClockPropertiesDlg() override;

    // Copies in and out.
    std::uint32_t m_fg = 0, m_bg = 0, m_badConn = 0;
    int m_alwaysOnTop = 0, m_showServerName = 1;
    LogFont m_font;
    std::vector<CTimeAlert> m_alerts;

    int exec() override;
    void accept() override;
    void OnAdd();
    void OnRemove();
    QTimeEdit* StartEdit() const { return m_start; }
    QTimeEdit* EndEdit() const { return m_end; }
    QComboBox* SoundBox() const { return m_sound; }

private:
    void FillList();
    CColorButton* m_textColor;
    CColorButton* m_bgColor;
    CColorButton* m_badConnColor;
    CColorButton* m_alertColor;
    QTableWidget* m_list;
    QTimeEdit* m_start;
    QTimeEdit* m_end;
    QComboBox* m_sound;
    QLabel* m_sample;
    QCheckBox* m_onTop;
    QCheckBox* m_showServer;
};
