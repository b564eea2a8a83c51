#include "sheets/option_doc.h"

#include <utility>

#include <QApplication>
#include <QShowEvent>
#include <QVBoxLayout>

#include "framework/doc_template.h"
#include "framework/main_frame_interface.h"
#include "framework/symbol_link_hub.h"
#include "util/flip_splitter_wnd.h"
#include "marketdata/data_set_manager.h"
#include "sheets/option_chain.h"
#include "sheets/sheet_import_dialogs.h"
#include "sheets/sheet_view.h"

namespace {
class COptionChainRequest final : public ISheetListRequest {
public:
    COptionChainRequest(CDataFeed* feed, const std::string& chainText) : m_request(chainText, true)
    {
        m_request.Start(feed);
    }
    bool Finished() const override { return m_request.IsDone(); }
    bool Answered() const override { return m_request.IsAnswered(); }
    std::vector<std::string> Symbols() const override { return m_request.Results(); }

private:
    CSymbolListRequest m_request;
};
} // namespace

std::unique_ptr<ISheetListRequest> MakeOptionChainRequest(CDataFeed* feed, const std::string& chainText)
{
    return std::make_unique<COptionChainRequest>(feed, chainText);
}

// --- document ----------------------------------------------------------------------------------

COptionDoc::COptionDoc() : CSgDoc(SheetKind::Option)
{
    m_priceTimer.setInterval(kPricePollMs);
    connect(&m_priceTimer, &QTimer::timeout, this, &COptionDoc::PollPrice);
    auto* puts = new CGridCtrl;
    SetUpSheetGrid(*puts, SheetKind::Option);
    AddGrid(puts);
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->AddDocument(this);
}

COptionDoc::~COptionDoc()
{
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->RemoveDocument(this);
}

bool COptionDoc::OnNewDocument()
{
    // A sheet opened for a chain chosen elsewhere ("As New Option Sheet") has it already: the
    // base inserts the pending underlying, and asking again would make the user choose twice.
    const bool chainGiven = !PendingSheetContent().underlying.empty();
    if (!CSgDoc::OnNewDocument())
        return false;
    if (chainGiven)
        return true;
    QString underlying;
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        underlying = hub->GetSymbol();
    // The new sheet is the one to fill: its rows are replaced, no other window is opened.
    CImportOptionChainDlg dialog(QApplication::activeWindow(), underlying, true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    InsertServerList(SheetListKind::OptionChain, dialog.m_request, dialog.m_type);
    return true;
}

namespace {

// The underlying a chain text names: its first field.
std::string ChainUnderlying(const std::string& chain) { return chain.substr(0, chain.find(',')); }

// "nasdaq:ibm" and "IBM" name one underlying when the feed says they name one instrument.
bool SameUnderlying(const std::string& a, const std::string& b)
{
    return !a.empty() && IsSameInstrument(a, b);
}

} // namespace

void COptionDoc::OnLinkChange(const QString& symbol, const QString&, int, int symbolGroup, int, int)
{
    // A symbol this sheet sends itself (a row activated in one of its panes) is an option, not
    // an underlying: the sheet keeps its chain.
    if (symbol.isEmpty() || IsBusy())
        return;
    if (!OptionSheetFollowsLink(GetSymbolStatus(), symbolGroup, IsBulkInsert()))
        return;
    const std::string underlying = symbol.trimmed().toStdString();
    // The symbol the sheet already follows, sent again (a chart that changed its interval, a
    // sheet row of the same symbol), asks for nothing: the chain and its choices stay.
    if (SameUnderlying(underlying, m_followed.empty() ? ChainUnderlying(m_choices.chain) : m_followed))
        return;
    m_followed = underlying;
    if (m_choices.chain.empty()) {
        RequestFollowedChain(underlying, 0.0);
        return;
    }
    ReadPriceThen(underlying, [this, underlying](double price) { RequestFollowedChain(underlying, price); });
}

void COptionDoc::RequestFollowedChain(const std::string& underlying, double price)
{
    // The sheet keeps its months, type and strike range (moved to lie around the new
    // underlying) instead of showing every contract of the new symbol.
    const COptionSheetChoices& from = m_chosen.chain.empty() ? m_choices : m_chosen;
    const bool own = !from.chain.empty() && SameUnderlying(underlying, ChainUnderlying(from.chain));
    const std::string text = from.chain.empty() ? OptionChainTextForLink(underlying)
                             : own              ? from.chain
                                                : OptionChainTextForLink(underlying, from.chain, from.price, price);
    const bool scaled = price > 0 && from.price > 0;
    const COptionSheetChoices shown = own ? from : COptionSheetChoices{text, price};
    m_followingLink = true;
    InsertServerList(SheetListKind::OptionChain, text, 4, [this, shown, scaled, own](int inserted) {
        // Only a chain that arrived becomes the choices; a symbol without options leaves the
        // sheet, and what it would ask for next, as they were.
        if (inserted > 0 && (own || scaled || m_choices.chain.empty()))
            m_choices = shown;
    });
    m_followingLink = false;
}

void COptionDoc::ReadPriceThen(const std::string& symbol, std::function<void(double)> then)
{
    m_priceTimer.stop();
    m_priceRead.reset();
    m_priceThen = {};
    if (PriceReader()) {
        then(PriceReader()(symbol));
        return;
    }
    m_priceThen = std::move(then);
    m_priceRead = std::make_unique<CLastPriceRead>(TheDataSetManager().GetFeed(), symbol);
    m_pricePolls = 0;
    PollPrice();   // a price the feed holds already is taken at once
}

void COptionDoc::PollPrice()
{
    if (!m_priceRead) {
        m_priceTimer.stop();
        return;
    }
    double price = 0.0;
    if (!m_priceRead->Poll(&price) && ++m_pricePolls < kPricePolls) {
        if (!m_priceTimer.isActive())
            m_priceTimer.start();
        return;
    }
    m_priceTimer.stop();
    m_priceRead.reset();
    if (auto then = std::exchange(m_priceThen, {}))
        then(price);
}

void COptionDoc::OnEmptyOptionChain()
{
    if (!m_requestFollowsLink) {
        CSgDoc::OnEmptyOptionChain();
        return;
    }
    // Another window's symbol: no box in the user's way, a note where the status shows.
    m_note = QStringLiteral("No options for %1: the option sheet keeps its chain.").arg(QString::fromStdString(m_followed));
    for (CBaseFrame* frame : Frames())
        if (auto* main = MainFrameOf(frame)) {
            main->ShowNotice(m_note, this);
            break;
        }
}

void COptionDoc::WriteExtraKeys(QIODevice& file) { WriteOptionSheetKeys(file, m_choices); }

bool COptionDoc::ReadExtraKey(const std::string& upperKey, const std::string& line, QIODevice& file)
{
    if (!ReadOptionSheetKey(upperKey, line, file, &m_choices))
        return false;
    m_chosen = m_choices;
    m_followed.clear();   // the sheet follows the chain it was saved with
    return true;
}

std::function<double(const std::string&)>& COptionDoc::PriceReader()
{
    static std::function<double(const std::string&)> reader;
    return reader;
}

std::unique_ptr<ISheetListRequest> COptionDoc::MakeListRequest(SheetListKind kind, const std::string& name)
{
    if (kind == SheetListKind::OptionChain) {
        m_requestFollowsLink = m_followingLink;
        if (!m_followingLink) {
            // The user's own choice: it becomes what followed symbols keep.
            m_choices = m_chosen = {name, 0.0};
            m_followed = ChainUnderlying(name);
            if (!m_followed.empty())
                ReadPriceThen(m_followed, [this, name](double price) {
                    if (m_choices.chain == name)
                        m_choices.price = price;
                    if (m_chosen.chain == name)
                        m_chosen.price = price;
                });
        }
        return MakeOptionChainRequest(TheDataSetManager().GetFeed(), name);
    }
    return CSgDoc::MakeListRequest(kind, name);
}

void COptionDoc::ApplySplitter(CSgSplitterHint& splitter)
{
    // The framework reads a sheet before its window exists.
    if (Frames().isEmpty()) {
        m_hasPendingSplitter = true;
        m_pendingSplitter.first = splitter.first;
        m_pendingSplitter.second = splitter.second;
        return;
    }
    CSgDoc::ApplySplitter(splitter);
}

bool COptionDoc::TakePendingSplitter(CSgSplitterHint& out)
{
    if (!std::exchange(m_hasPendingSplitter, false))
        return false;
    out.first = m_pendingSplitter.first;
    out.second = m_pendingSplitter.second;
    return true;
}

// --- client ------------------------------------------------------------------------------------

COptionClient::COptionClient(COptionDoc* doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new CFlipSplitterWnd(this);
    m_splitter->setChildrenCollapsible(false);
    m_calls = new CSgView(doc, m_splitter, 0);
    m_puts = new CSgView(doc, m_splitter, 1);
    m_splitter->addWidget(m_calls);
    m_splitter->addWidget(m_puts);
    layout->addWidget(m_splitter);
    // The split between calls and puts is kept with the sheet.
    if (doc)
        CountSplitDragsAsChanges(m_splitter, doc);
    setFocusProxy(m_calls);
    // The pane last given the focus takes the window's commands.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (CSgView* view : {m_calls, m_puts})
            if (now && (now == view || view->isAncestorOf(now)))
                m_lastActive = view;
    });
}

bool COptionClient::IsStacked() const { return m_splitter->IsStacked(); }

void COptionClient::Arrange(bool stacked, int firstSize) { m_splitter->Arrange(stacked, firstSize); }

CSgView* COptionClient::ActiveView() const { return m_lastActive ? m_lastActive.data() : m_calls; }

bool COptionClient::OnCmdMsg(int id, CCmdUI* ui) { return ActiveView()->OnCmdMsg(id, ui); }

bool COptionClient::OnInitMenuPopup(QMenu* menu) { return ActiveView()->OnInitMenuPopup(menu); }

void COptionClient::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (std::exchange(m_shown, true))
        return;
    m_splitter->Arrange(IsStacked());
    CSgSplitterHint splitter;
    if (m_doc && m_doc->TakePendingSplitter(splitter))
        m_storedSplit = {splitter.first != 0, splitter.second};
    ApplyStoredSplit();
}

void COptionClient::ApplyStoredSplit()
{
    if (!m_shown || !m_storedSplit)
        return;
    Arrange(m_storedSplit->first, m_storedSplit->second);
    // The window takes its stored place after it first shows, and that resize scales the
    // panes: the split is set again once it stands there.
    if (!m_doc || !m_doc->HasPendingPlacement())
        m_storedSplit.reset();
}

// --- frame -------------------------------------------------------------------------------------

COptionFrame::COptionFrame(CBaseDoc* doc, QWidget* parent) : CBaseFrame(doc, parent)
{
    resize(720, 360);
    if (doc)
        connect(doc, &CBaseDoc::viewsUpdated, this, &COptionFrame::OnUpdate);
}

COptionClient* COptionFrame::Client() const { return qobject_cast<COptionClient*>(widget()); }

bool COptionFrame::OnCmdMsg(int id, CCmdUI* ui)
{
    if (id == CSgView::ID_EDIT_COPY || id == CSgView::ID_EDIT_PASTE) {
        // The panes lie in a splitter, out of the active-window route: the pane last used answers.
        const QList<CSgView*> panes = findChildren<CSgView*>();
        CSgView* pane = panes.isEmpty() ? nullptr : panes.front();
        for (CSgView* v : panes)
            if (v->isAncestorOf(QApplication::focusWidget()))
                pane = v;
        return pane && pane->OnCmdMsg(id, ui);
    }
    if (id != ID_SIDE_BY_SIDE && id != ID_STACKED)
        return false;
    COptionClient* client = Client();
    if (!client)
        return false;
    const bool stacked = id == ID_STACKED;
    if (ui) {
        ui->SetCheck(client->IsStacked() == stacked);
        return true;
    }
    // The arrangement and the split are kept with the sheet: arranging again lays the split out
    // afresh, a change too when it stood elsewhere.
    const auto kept = [client] { return std::pair{client->IsStacked(), client->Splitter()->FirstPaneSize()}; };
    const auto before = kept();
    client->Arrange(stacked);
    if (kept() != before)
        if (CBaseDoc* doc = GetDocument())
            doc->SetModifiedFlag();
    return true;
}

void COptionFrame::OnUpdate(QObject*, qint64 hint, QObject* object)
{
    COptionClient* client = Client();
    auto* splitter = qobject_cast<CSgSplitterHint*>(object);
    if (!client || !splitter)
        return;
    if (hint == SgHint::GetSplitter) {
        splitter->first = client->IsStacked() ? 1 : 0;
        splitter->second = client->Splitter()->FirstPaneSize();
    } else if (hint == SgHint::SetSplitter) {
        client->Arrange(splitter->first != 0, splitter->second);
    }
}

void InstallOptionSheet()
{
    RegisterDocTypeFactories(
        DocKind::OptionSheet, [](CDocTemplate*) -> CBaseDoc* { return new COptionDoc; },
        [](CBaseDoc* doc) -> QWidget* { return new COptionClient(qobject_cast<COptionDoc*>(doc)); },
        [](CBaseDoc* doc) -> CBaseFrame* { return new COptionFrame(doc); });
}
