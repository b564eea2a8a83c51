#include "sheets/option_doc.h"

#include <QApplication>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/doc_template.h"
#include "app/symbol_link_hub.h"
#include "app/util/flip_splitter_wnd.h"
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

void COptionDoc::OnLinkChange(const QString& symbol, const QString&, int, int symbolGroup, int, int)
{
    // A symbol this sheet sends itself (a row activated in one of its panes) is an option, not
    // an underlying: the sheet keeps its chain.
    if (symbol.isEmpty() || IsBusy())
        return;
    if (!OptionSheetFollowsLink(GetSymbolStatus(), symbolGroup, IsBulkInsert()))
        return;
    // The sheet keeps its months, type and strike range (moved to lie around the new
    // underlying) instead of showing every contract of the new symbol.
    const std::string underlying = symbol.toStdString();
    std::string text = OptionChainTextForLink(underlying);
    if (!m_chainChoices.empty()) {
        const double price = PriceReader() ? PriceReader()(underlying) : 0.0;
        text = OptionChainTextForLink(underlying, m_chainChoices, m_chainPrice, price);
        if (price > 0 && m_chainPrice > 0) {
            m_chainChoices = text;
            m_chainPrice = price;
        }
    }
    m_followingLink = true;
    InsertServerList(SheetListKind::OptionChain, text, 4);
    m_followingLink = false;
}

std::function<double(const std::string&)>& COptionDoc::PriceReader()
{
    static std::function<double(const std::string&)> reader = [](const std::string& symbol) {
        return ReadLastPrice(TheDataSetManager().GetFeed(), symbol);
    };
    return reader;
}

std::unique_ptr<ISheetListRequest> COptionDoc::MakeListRequest(SheetListKind kind, const std::string& name)
{
    if (kind == SheetListKind::OptionChain) {
        if (!m_followingLink) {
            m_chainChoices = name;
            const std::string underlying = name.substr(0, name.find(','));
            m_chainPrice = PriceReader() && !underlying.empty() ? PriceReader()(underlying) : 0.0;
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
        Arrange(splitter.first != 0, splitter.second);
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
    if (ui)
        ui->SetCheck(client->IsStacked() == stacked);
    else
        client->Arrange(stacked);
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
