#pragma once
// The option sheet: a sheet of two grids, calls on the left and puts on the right, filled with
// an underlying's option chain and following the linked symbol. Its frame holds the two panes in
// a splitter that flips between side by side and stacked.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "framework/app_command_ids.h"
#include "framework/base_frame.h"
#include "framework/command_target.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_kind_keys.h"

class CDataFeed;
class CFlipSplitterWnd;
class CLastPriceRead;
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

    // A price source that answers at once (tests put their own); unset, the feed is asked and
    // polled from a timer, so the window never waits on it.
    static std::function<double(const std::string&)>& PriceReader();
    static constexpr int kPricePollMs = 50, kPricePolls = 8;
    // The import choices a linked symbol keeps ("symbol,month,min,max,type").
    const std::string& ChainChoices() const { return m_choices.chain; }
    double ChainPrice() const { return m_choices.price; }
    bool IsReadingPrice() const { return m_priceRead != nullptr; }
    // The last quiet note (a followed symbol without options), also shown in the status bar.
    const QString& LastNote() const { return m_note; }

    void WriteExtraKeys(QIODevice& file) override;
    bool ReadExtraKey(const std::string& upperKey, const std::string& line, QIODevice& file) override;

protected:
    std::unique_ptr<ISheetListRequest> MakeListRequest(SheetListKind kind, const std::string& name) override;
    void ApplySplitter(CSgSplitterHint& splitter) override;
    void OnEmptyOptionChain() override;

private:
    // Reads the symbol's price (at once from PriceReader, else by polling the feed), then calls
    // then with it (0 when unknown).
    void ReadPriceThen(const std::string& symbol, std::function<void(double)> then);
    void PollPrice();
    void RequestFollowedChain(const std::string& underlying, double price);

    bool m_hasPendingSplitter = false;
    CSgSplitterHint m_pendingSplitter;
    COptionSheetChoices m_choices;
    // The choices the user made (or the file held): every followed symbol's range is scaled
    // from these, and their own underlying gets them back as they were, so following other
    // symbols never wears the range down by rounding.
    COptionSheetChoices m_chosen;
    bool m_followingLink = false;      // a request being made for a followed symbol
    bool m_requestFollowsLink = false; // the running request was made for one
    std::string m_followed;            // the symbol the sheet follows now
    std::unique_ptr<CLastPriceRead> m_priceRead;
    std::function<void(double)> m_priceThen;
    int m_pricePolls = 0;
    QTimer m_priceTimer;
    QString m_note;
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
    // The split read with the sheet: set as the window first shows, and again once its view has
    // put it at its stored place, whose resize scales the panes (a divider stored at 159 came
    // back at 71).
    void ApplyStoredSplit();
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
    std::optional<std::pair<bool, int>> m_storedSplit;   // stacked, calls pane size
};

class COptionFrame : public CBaseFrame {
    Q_OBJECT
public:
    // The program's pane arrangement commands (framework/app_command_ids.h).
    enum CommandId : int { ID_SIDE_BY_SIDE = AppCommandIds::ID_SIDE_BY_SIDE, ID_STACKED = AppCommandIds::ID_STACKED };

    explicit COptionFrame(CBaseDoc* doc, QWidget* parent = nullptr);
    COptionClient* Client() const;

    bool OnCmdMsg(int id, CCmdUI* ui) override;

private:
    void OnUpdate(QObject* sender, qint64 hint, QObject* object);
};

// Registers the option-sheet template's document, view and frame.
void InstallOptionSheet();
