#pragma once
// CLIIFrame: the MDI child frame of a Level II window. Its client (CLIIClient) splits into a
// bid pane and an ask pane, side by side or stacked, and while the document's meter is shown
// keeps a 16-pixel strip beside them for the meter: per price level, the size quoted on the bid
// side against the ask side, in the level colours.

#include <QPointer>
#include <QWidget>

#include "framework/app_command_ids.h"
#include "framework/base_frame.h"
#include "host/level_ii_book.h"

class CFlipSplitterWnd;
class CLIIDoc;
class CLIIView;
class QPainter;

inline constexpr int kLIIMeterStrip = 16;

// Draws the meter of the document into rect (the strip): white, framed black, the level
// segments from the middle outward and the centre mark.
void DrawLIIMeter(QPainter& painter, CLIIDoc* doc, const QRect& rect, bool stacked);

class CLIIClient : public QWidget {
    Q_OBJECT
public:
    explicit CLIIClient(CLIIDoc* doc, QWidget* parent = nullptr);

    CLIIDoc* GetDocument() const { return m_doc; }
    CLIIView* BidPane() const { return m_bid; }
    CLIIView* AskPane() const { return m_ask; }
    CFlipSplitterWnd* Splitter() const { return m_splitter; }
    bool IsStacked() const;
    // The room the two panes share along the split (the splitter less its handle).
    int PaneSpace() const;
    // Side by side or stacked; firstSize > 0 gives the first pane that many pixels.
    void Arrange(bool stacked, int firstSize = 0);
    void LayoutMeter();
    QRect MeterRect() const;
    void RepaintMeter();
    // True once the window is shown and its stored layout applied: from then on size changes
    // are the user's.
    bool IsSettled() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPointer<CLIIDoc> m_doc;
    bool m_shown = false;
    CFlipSplitterWnd* m_splitter;
    CLIIView* m_bid;
    CLIIView* m_ask;
};

class CLIIFrame : public CBaseFrame {
    Q_OBJECT
public:
    // The pane arrangement is the program's command (framework/app_command_ids.h), which the
    // frame's Window menu offers too; the meter is the Level II's own.
    enum CommandId : int { ID_SIDE_BY_SIDE = AppCommandIds::ID_SIDE_BY_SIDE, ID_STACKED = AppCommandIds::ID_STACKED,
                           ID_METER = 32902, ID_FILE_PRINT = AppCommandIds::ID_FILE_PRINT,
                           ID_FILE_PRINT_DIRECT = AppCommandIds::ID_FILE_PRINT_DIRECT };

    explicit CLIIFrame(CBaseDoc* doc, QWidget* parent = nullptr);
    CLIIClient* Client() const;
    void OnCommand(int id);
    bool IsCommandChecked(int id) const;
    // The window commands of the main frame's menus that this window answers: Title Bar, Print
    // and Print Direct (which print this window, not the workspace), Side by Side and Stacked
    // (its panes) and Meter.
    bool OnCmdMsg(int id, CCmdUI* ui) override;
    // Print Direct goes on the File menu after Print while this window is active.
    bool OnInitMenuPopup(QMenu* menu) override;
};
