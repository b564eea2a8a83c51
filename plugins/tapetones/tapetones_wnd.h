#pragma once
// CTimeSalesTonesWnd: the time-and-sales tape a display instance is: the newest trades, bids and
// asks of one symbol in nine columns under a header the user may reorder and size, coloured by
// side and event, with a tone per new record while playing.

#include "tapetones_model.h"
#include "tick_set.h"
#include "tq_plugin_feed.h"
#include "tq_plugin_sdk.h"

#include <QFont>
#include <QWidget>
#include <array>
#include <memory>
#include <string>

class QHeaderView;
class QStandardItemModel;

struct TapeSettings {
    std::string symbol;
    int allSession = 0;
    tapetones::TapeColors colors;
    bool showGrid = true;
    tapetones::TapeFilters filters;
    tapetones::ToneSettings tones;
    TqLogFont font{};
};

class CTimeSalesTonesWnd : public QWidget, private tqsdk::IPluginSetSink {
public:
    static constexpr const char* kGuidText = "6B2DB2D1-28E6-11d4-97C9-0060977EE84E";
    static constexpr int kColumns = 9;

    // port: the MIDI output (RtMidi when null).
    CTimeSalesTonesWnd(CPluginHost* host, QWidget* parent, const TqLogFont* font,
                       std::unique_ptr<tapetones::MidiPort> port = nullptr);
    ~CTimeSalesTonesWnd() override;

    // --- what the exports do ---
    std::string Title() const { return m_title; }
    int Save(TqStream* file);
    int Load(TqStream* file, int keepCurrent);
    void SetProperty(int code, intptr_t value);
    int UiEnabled(int) const { return 0; }
    int UiChecked(int) const { return 0; }
    bool IsModified() const { return m_modified; }
    void UpdateSymbolInterval(const char* symbol, const char* interval, int allSessions);
    void Render(QPainter& p);

    TapeSettings& Settings() { return m_s; }
    tapetones::TonePlayer& Tones() { return m_tones; }
    const std::vector<std::string>& Devices() const { return m_devices; }
    int Rows() const { return m_rows; }
    // After a settings change from outside the dialogs: a new request.
    void RequestTape();
    void ReopenMidi();

private:
    long OnUpdate(tqsdk::IPluginRecordSet* set, long a, long b, long c) override;
    void ReleaseSet();
    int RowsThatFit() const;
    void FitRows();
    void DrawTape(QPainter& p, const QRect& area);
    void Scroll(long delta);
    void ApplyFont();

    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

    CPluginHost* m_host;
    tqsdk::IPluginFeed* m_feed = nullptr;
    tqsdk::IPluginRecordSet* m_set = nullptr;
    TapeSettings m_s;
    QFont m_font;
    std::string m_title;
    bool m_modified = false;
    std::uint32_t m_altColor = 0xFFFFFF;
    int m_altSwitch = 0;
    int m_caption = 0;
    tqkit::TickFields m_fields;
    long m_scroll = 0;
    int m_rows = 30;
    QHeaderView* m_header = nullptr;
    QStandardItemModel* m_headerModel = nullptr;
    TqRect m_symbolButton{}, m_intervalButton{}, m_helpButton{};
    bool m_dragging = false;
    int m_dragTimer = 0, m_dragStep = 1, m_pressY = 0;
    std::vector<std::string> m_devices;
    tapetones::TonePlayer m_tones;
};
