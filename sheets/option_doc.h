#pragma once
// The option sheet: a sheet of two grids, calls on the left and puts on the right, filled with
// an underlying's option chain and following the linked symbol. Its frame holds the two panes in
// a splitter that flips between side by side and stacked.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/base_frame.h"
#include "app/command_target.h"
#include "sheets/sheet_doc.h"

class CDataFeed;
class CFlipSplitterWnd;
class CSgView;

// An option chain ("StockOptions," + text) as a sheet list request: finished when the feed
// reports it complete; once the wait is over, whatever arrived counts.
std::unique_ptr<ISheetListRequest> MakeOptionChainRequest(CDataFeed* feed, const std::string& chainText);

class COptionDoc : public CSgDoc {
    Q_OBJECT
public:
    COptionDoc();
    ~COptionDoc() override;

    bool OnNewDocument() override;
    void OnLinkChange(const QString& symbol, const QString& interval, int allSessions, int symbolGroup,
                      int intervalGroup, int force) override;

    CGridCtrl* CallsGrid() const { return Grids().value(0); }
    CGridCtrl* PutsGrid() const { return Grids().value(1); }

    // Splitter values read while no window showed the sheet; the frame takes them once shown.
    bool TakePendingSplitter(CSgSplitterHint& out);

    // The last price of an underlying (the feed's, waited for briefly); tests put their own.
    static std::function<double(const std::string&)>& PriceReader();
    // The import choices a linked symbol keeps ("symbol,month,min,max,type").
    const std::string& ChainChoices() const { return m_chainChoices; }

protected:
    std::unique_ptr<ISheetListRequest> MakeListRequest(SheetListKind kind, const std::string& name) override;
    void ApplySplitter(CSgSplitterHint& splitter) override;

private:
    bool m_hasPendingSplitter = false;
    CSgSplitterHint m_pendingSplitter;
    std::string m_chainChoices;
    double m_chainPrice = 0.0;   // the underlying's price when the choices were made
    bool m_followingLink = false;
};

// The frame's client: the two sheet views in the flip splitter. Commands go to the pane that
// has the focus (the calls pane when neither has).
class COptionClient : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    explicit COptionClient(COptionDoc* doc, QWidget* parent = nullptr);

    CSgView* CallsView() const { return m_calls; }
    CSgView* PutsView() const { return m_puts; }
    CFlipSplitterWnd* Splitter() const { return m_splitter; }
    bool IsStacked() const;
    // Side by side or stacked; firstSize > 0 gives the calls pane that many pixels.
    void Arrange(bool stacked, int firstSize = 0);
    CSgView* ActiveView() const;

    bool OnCmdMsg(int id, CCmdUI* ui) override;
    bool OnInitMenuPopup(QMenu* menu) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<COptionDoc> m_doc;
    CFlipSplitterWnd* m_splitter;
    CSgView* m_calls;
    CSgView* m_puts;
    QPointer<CSgView> m_lastActive;
    bool m_shown = false;
};

class COptionFrame : public CBaseFrame {
    Q_OBJECT
public:
    enum CommandId : int { ID_SIDE_BY_SIDE = 33005, ID_STACKED = 33006 };

    explicit COptionFrame(CBaseDoc* doc, QWidget* parent = nullptr);
    COptionClient* Client() const;

    bool OnCmdMsg(int id, CCmdUI* ui) override;

private:
    void OnUpdate(QObject* sender, qint64 hint, QObject* object);
};

// Registers the option-sheet template's document, view and frame.
void InstallOptionSheet();
