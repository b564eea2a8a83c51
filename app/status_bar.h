#pragma once
// CMainStatusBar: the main frame's status bar. Besides the message pane (pane 0) it shows a
// user-chosen row of panes from a catalogue of pane kinds: the feed connection (server name,
// throughput, bytes received, queue, delay), the machine (free memory, processor load), the
// market time and live index quotes (NASDAQ, DJIA, DOT and up to five user symbols).
// The choice and order live in profile section "StatusBarSettings" ("Count", "Entry%d",
// "User%d"); the user changes them with the bar's right-click menu or the Status Bar
// Properties dialog.

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "framework/main_frame_interface.h"

class QListWidget;
class QLineEdit;
#include <QStatusBar>
class TParser;

struct CStatusPaneKind {
    int position = -1;          // place after the message pane, from 0; -1 when not shown
    QString sample;             // sizing text
    QString name;               // kind name (menus, lists, profile)
    unsigned id = 0;            // indicator id
    int shown = 0;
    int ownerDrawn = 0;
    QString userSymbol;
    std::unique_ptr<TParser> last, net;   // live "Last" and "Net" of the pane's symbol
    QColor textColor, bgColor;
    QString text;               // quote text built by the refresh

    CStatusPaneKind();
    ~CStatusPaneKind();
    void DeleteFormulas();
    bool IsUserSymbolKind() const { return id >= 290 && id <= 294; }
};

// Indicator ids of the pane kinds.
enum StatusPaneId : unsigned {
    ID_PANE_CAPS = 0xE701, ID_PANE_NUM = 0xE702, ID_PANE_SCRL = 0xE703,
    ID_PANE_SERVER_NAME = 149, ID_PANE_SERVER_BPS = 150, ID_PANE_SERVER_BYTES = 151,
    ID_PANE_SERVER_QBYTES = 152, ID_PANE_SERVER_DELAY = 153, ID_PANE_MARKET_TIME = 154,
    ID_PANE_CPU = 155, ID_PANE_NASDAQ = 156, ID_PANE_DJIA = 157, ID_PANE_DOT = 158,
    ID_PANE_SERVER_LOAD = 115, ID_PANE_AVAIL_MEMORY = 289, ID_PANE_USER_FIRST = 290,
};

// The program-wide catalogue, in catalogue order.
std::vector<std::unique_ptr<CStatusPaneKind>>& StatusPaneCatalog();
void BuildStatusPaneCatalog();
void FreeStatusPaneCatalog();
// Sets a pane's user symbol; a different symbol drops the pane's figures of the old one.
void SetStatusPaneSymbol(CStatusPaneKind& kind, const QString& symbol);
void LoadStatusBarSettings();
void SaveStatusBarSettings();
// The catalogue entries of the shown panes in position order (the order walk).
std::vector<CStatusPaneKind*> ShownPanesInOrder();
// Index of the entry with that name, -1 when none.
int FindStatusPaneKind(const QString& name);

class CMainStatusBar : public QObject, public IStatusPanes {
    Q_OBJECT
public:
    enum CommandId : int { ID_STATUS_REMOVE = 32878, ID_STATUS_EDIT = 32879, ID_STATUS_KIND_FIRST = 7800 };

    // Works on the frame's status bar; messagePane is its pane 0.
    CMainStatusBar(QStatusBar* bar, QLabel* messagePane);
    ~CMainStatusBar() override;

    void ApplyPanes();
    void RefreshPanes() override;
    void SetPaneText(int paneIndex, const QString& text, bool update);

    QStatusBar* Bar() const { return m_bar; }
    // The pane widget of an indicator id (null when not in the bar); its object name is
    // "StatusPane<id>".
    QLabel* Pane(unsigned id) const;
    // Pane index under a point of the bar (0 = message pane), -1 when none.
    int PaneAt(const QPoint& barPoint) const;

    // The right-click menu's commands on the pane under `barPoint`.
    void RemovePane(const QPoint& barPoint);
    void ChooseKind(const QPoint& barPoint, int catalogueIndex);
    void EditProperties();

    // Draws an owner-drawn pane (the panes call it from their paint events).
    void DrawPane(unsigned id, class QPainter& painter, const QRect& rect);

private:
    void ShowMenu(const QPoint& barPoint);
    void CreateQuoteFormulas(CStatusPaneKind& kind, const QString& symbol);

    QPointer<QStatusBar> m_bar;
    QPointer<QLabel> m_messagePane;
    std::vector<QPointer<QLabel>> m_panes;   // in position order
    long long m_prevBytes = -1;              // throughput pane: previous sample
    std::uint32_t m_prevTick = 0;
    double m_cpuLoad = 0.0;                  // processor meter: the load sampled at the last refresh
};

// Status Bar Properties: the panes to show, their order, the user symbols. OK rewrites the
// catalogue's positions; the caller then applies the panes.
class CStatusBarPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_AVAILABLE = 1053, IDC_CHOSEN = 1058, IDC_ADD = 1029, IDC_REMOVE = 1055,
        IDC_MOVE_UP = 1376, IDC_MOVE_DOWN = 1377, IDC_SYMBOL_LABEL = 1224, IDC_SYMBOL = 1255,
    };
    explicit CStatusBarPropertiesDlg(QWidget* parent = nullptr);

    void OnAdd();
    void OnRemove();
    void OnMove(int delta);
    void accept() override;

private:
    void UpdateSymbolField();
    QString ChosenLabel(int catalogueIndex) const;
    QListWidget* m_available;
    QListWidget* m_chosen;
    QLineEdit* m_symbol;
    QLabel* m_symbolLabel;
};
