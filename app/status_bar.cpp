#include "app/status_bar.h"

#include "app/cpu_load_meter.h"
#include "framework/frame_timers.h"
#include "util/cell_text.h"
#include "util/centre_window.h"
#include "util/list_helpers.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/string_table.h"
#include "util/text_format.h"
#include "formula/parser.h"
#include "marketdata/data_feed.h"

#include <QApplication>
#include <algorithm>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("StatusBarSettings");
constexpr int IDS_PROVIDE_SYMBOL = 137;

std::vector<std::unique_ptr<CStatusPaneKind>> g_catalog;

// A text cut to its pane's width shows that it was cut, rather than a shorter figure: the cut
// of every cell of figures.
void DrawPaneText(QPainter& p, const QRect& rect, const QString& text)
{
    DrawOneLineCellText(p, rect, Qt::AlignCenter, text);
}

// Pane 1.. of the bar: a label that the bar draws itself when the kind is owner-drawn. It asks
// for its sample's width (more when its text needs it) and gives way when the frame is narrower
// than all panes together, so that no pane covers its neighbour.
class CStatusPane final : public QLabel {
public:
    CStatusPane(CMainStatusBar* owner, const CStatusPaneKind& kind, QWidget* parent)
        : QLabel(parent), m_owner(owner), m_id(kind.id), m_ownerDrawn(kind.ownerDrawn != 0)
    {
        setObjectName(QStringLiteral("StatusPane%1").arg(kind.id));
        setAlignment(Qt::AlignCenter);
        setFrameShape(QFrame::Panel);
        setFrameShadow(QFrame::Sunken);
        setFont(parent->font());
        m_sampleWidth = fontMetrics().horizontalAdvance(kind.sample);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    unsigned Id() const { return m_id; }

    QSize sizeHint() const override
    {
        const int text = m_ownerDrawn ? 0 : fontMetrics().horizontalAdvance(this->text());
        return {std::max(m_sampleWidth, text) + 2 * frameWidth() + 6, QLabel::sizeHint().height()};
    }
    // Short panes (the clock, the delay) stay whole; wider ones give way down to a clock's width.
    QSize minimumSizeHint() const override
    {
        const int least = fontMetrics().horizontalAdvance(QStringLiteral("88:88:88")) + 2 * frameWidth() + 6;
        return {std::min(sizeHint().width(), least), QLabel::minimumSizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (m_ownerDrawn) {
            m_owner->DrawPane(m_id, p, contentsRect());
        } else {
            p.setPen(palette().color(QPalette::WindowText));
            DrawPaneText(p, contentsRect(), text());
        }
        drawFrame(&p);
    }

private:
    CMainStatusBar* m_owner;
    unsigned m_id;
    bool m_ownerDrawn;
    int m_sampleWidth = 0;
};

QString InitialText(unsigned id)
{
    switch (id) {
    case 149: return QStringLiteral("Server Name");
    case 150: return QStringLiteral("Server BPS");
    case 151: return QStringLiteral("Server BR");
    case 152: return QStringLiteral("QBytes");
    case 153: return QStringLiteral("ServerDelay");
    case 154: return QStringLiteral("ServerTime");
    case 155: return QStringLiteral("CPU");
    case 156: return QStringLiteral("Symbol1");
    case 157: return QStringLiteral("Symbol2");
    case 158: return QStringLiteral("Symbol3");
    case 115: return QStringLiteral("Queued Requests");
    case 289: return QStringLiteral("Avail Mem");
    case 0xE701: return QStringLiteral("CAPS");
    case 0xE702: return QStringLiteral("NUM");
    case 0xE703: return QStringLiteral("SCRL");
    default:
        if (id >= 290 && id <= 294)
            return QStringLiteral("Symbol%1").arg(id - 289);
        return {};
    }
}

CStatusPaneKind* KindAt(int position)
{
    for (auto& k : g_catalog)
        if (k->shown && k->position == position)
            return k.get();
    return nullptr;
}

QColor ButtonFace() { return QApplication::palette().color(QPalette::Button); }

} // namespace

CStatusPaneKind::CStatusPaneKind() = default;
CStatusPaneKind::~CStatusPaneKind() = default;

void CStatusPaneKind::DeleteFormulas()
{
    last.reset();
    net.reset();
}

std::vector<std::unique_ptr<CStatusPaneKind>>& StatusPaneCatalog() { return g_catalog; }

void BuildStatusPaneCatalog()
{
    RegisterStringTable({{IDS_PROVIDE_SYMBOL, "Provide a symbol name (eg: YHOO)"}});
    struct Row { const char* name; const char* sample; unsigned id; int ownerDrawn; };
    static const Row rows[] = {
        {"CAPS", "CAPS", ID_PANE_CAPS, 0},
        {"NUM", "NUM", ID_PANE_NUM, 0},
        {"SCRL", "SCRL", ID_PANE_SCRL, 0},
        {"Server Name", "Xfeed-srv01.example.netX", ID_PANE_SERVER_NAME, 0},
        {"Server BPS", "888 bytes/secX", ID_PANE_SERVER_BPS, 0},
        {"Server Bytes Received", "888.88K bytesX", ID_PANE_SERVER_BYTES, 0},
        {"Server QBytes", "88 qbytesX", ID_PANE_SERVER_QBYTES, 0},
        {"Server Delay", "88.88 secX", ID_PANE_SERVER_DELAY, 0},
        {"Market Time", "88:88:88", ID_PANE_MARKET_TIME, 1},
        {"Avail Memory", "8,888,888 KB Free", ID_PANE_AVAIL_MEMORY, 0},
        {"CPU Usage", "X CPU 100%X", ID_PANE_CPU, 1},
        {"NASDAQ", "Nasdaq: 8888.88 (+888.88)", ID_PANE_NASDAQ, 1},
        {"DJIA", "DJIA 88888.88 (+888.88)", ID_PANE_DJIA, 1},
        {"DOT", "DOT 8888.88 (+88.88)", ID_PANE_DOT, 1},
        {"Server Load", "OverloadXX", ID_PANE_SERVER_LOAD, 1},
    };
    for (const Row& r : rows) {
        if (r.id == ID_PANE_CPU && !IsWindowsNT())
            continue;
        auto k = std::make_unique<CStatusPaneKind>();
        k->name = QString::fromLatin1(r.name);
        k->sample = QString::fromLatin1(r.sample);
        k->id = r.id;
        k->ownerDrawn = r.ownerDrawn;
        g_catalog.push_back(std::move(k));
    }
    for (unsigned i = 0; i < 5; ++i) {
        auto k = std::make_unique<CStatusPaneKind>();
        k->name = QStringLiteral("UserSymbol%1").arg(i + 1);
        k->sample = QStringLiteral("USER 88888.88 (+888 15/16)");
        k->id = ID_PANE_USER_FIRST + i;
        k->ownerDrawn = 1;
        g_catalog.push_back(std::move(k));
    }
}

void FreeStatusPaneCatalog() { g_catalog.clear(); }

void SetStatusPaneSymbol(CStatusPaneKind& kind, const QString& symbol)
{
    if (kind.userSymbol == symbol)
        return;
    kind.userSymbol = symbol;
    // The live figures belong to the old symbol: the next drawing makes them for the new one.
    kind.DeleteFormulas();
    kind.text.clear();
}

int FindStatusPaneKind(const QString& name)
{
    for (size_t i = 0; i < g_catalog.size(); ++i)
        if (g_catalog[i]->name == name)
            return int(i);
    return -1;
}

std::vector<CStatusPaneKind*> ShownPanesInOrder()
{
    std::vector<CStatusPaneKind*> out;
    for (int pos = 0;; ++pos) {
        CStatusPaneKind* k = KindAt(pos);
        if (!k)
            break;
        out.push_back(k);
    }
    return out;
}

void LoadStatusBarSettings()
{
    if (GetProfileInt(kSection, QStringLiteral("Count"), 0) == 0) {
        static const char* const defaults[] = {"Server Name", "Server Load", "Server Delay", "Server BPS",
                                               "DJIA", "NASDAQ", "Avail Memory", "Market Time"};
        int pos = 0;
        for (const char* name : defaults) {
            const int i = FindStatusPaneKind(QString::fromLatin1(name));
            if (i >= 0) {
                g_catalog[size_t(i)]->shown = 1;
                g_catalog[size_t(i)]->position = pos++;
            }
        }
        return;
    }
    // A name the catalogue lacks (a missing entry too) leaves its position empty, and the order
    // walk ends there: nothing after it can be shown, so the reading stops there as well.
    const int count = ProfileListLength(kSection, QStringLiteral("Count"), QStringLiteral("Entry"));
    for (int i = 0; i < count; ++i) {
        const int k = FindStatusPaneKind(GetProfileString(kSection, QStringLiteral("Entry%1").arg(i)));
        if (k < 0)
            break;
        g_catalog[size_t(k)]->shown = 1;
        g_catalog[size_t(k)]->position = i;
        SetStatusPaneSymbol(*g_catalog[size_t(k)], GetProfileString(kSection, QStringLiteral("User%1").arg(i)));
    }
    // A kind named twice keeps its later place and leaves the earlier one empty; whatever the
    // walk does not reach is not in the bar, and so is offered again as an available field.
    const std::vector<CStatusPaneKind*> reached = ShownPanesInOrder();
    for (auto& k : g_catalog)
        if (k->shown && std::find(reached.begin(), reached.end(), k.get()) == reached.end()) {
            k->shown = 0;
            k->position = -1;
        }
}

void SaveStatusBarSettings()
{
    int n = 0;
    for (CStatusPaneKind* k : ShownPanesInOrder()) {
        WriteProfileString(kSection, QStringLiteral("Entry%1").arg(n), k->name);
        WriteProfileString(kSection, QStringLiteral("User%1").arg(n), k->userSymbol);
        ++n;
    }
    WriteProfileInt(kSection, QStringLiteral("Count"), n);
}

// --- CMainStatusBar --------------------------------------------------------------------------

CMainStatusBar::CMainStatusBar(QStatusBar* bar, QLabel* messagePane)
    : QObject(bar), m_bar(bar), m_messagePane(messagePane)
{
    m_bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_bar, &QWidget::customContextMenuRequested, this, &CMainStatusBar::ShowMenu);
}

CMainStatusBar::~CMainStatusBar() = default;

void CMainStatusBar::ApplyPanes()
{
    if (!m_bar)
        return;
    for (QPointer<QLabel>& p : m_panes)
        if (p) {
            m_bar->removeWidget(p);
            delete p.data();
        }
    m_panes.clear();
    if (m_messagePane)
        m_messagePane->setMinimumWidth(32);   // stretches, no border
    for (CStatusPaneKind* k : ShownPanesInOrder()) {
        auto* pane = new CStatusPane(this, *k, m_bar);
        pane->setText(InitialText(k->id));
        m_bar->addPermanentWidget(pane);
        pane->show();
        m_panes.emplace_back(pane);
    }
}

QLabel* CMainStatusBar::Pane(unsigned id) const
{
    for (const QPointer<QLabel>& p : m_panes)
        if (p && static_cast<CStatusPane*>(p.data())->Id() == id)
            return p;
    return nullptr;
}

void CMainStatusBar::SetPaneText(int paneIndex, const QString& text, bool update)
{
    QLabel* label = paneIndex == 0 ? m_messagePane.data()
                  : (paneIndex - 1 < int(m_panes.size()) ? m_panes[size_t(paneIndex - 1)].data() : nullptr);
    if (!label)
        return;
    label->setText(text);
    if (update)
        label->repaint();
}

void CMainStatusBar::RefreshPanes()
{
    if (!m_bar)
        return;
    CDataFeed* feed = g_pDataFeed;
    for (auto& entry : g_catalog) {
        CStatusPaneKind& k = *entry;
        if (!k.shown)
            continue;
        QLabel* pane = Pane(k.id);
        if (!pane)
            continue;
        if (!k.ownerDrawn) {
            QString text;
            bool set = true;
            switch (k.id) {
            case ID_PANE_SERVER_NAME:
                if (!feed) { set = false; break; }
                text = QString::fromUtf8(feed->GetServerName());
                break;
            case ID_PANE_SERVER_BPS: {
                if (!feed) { set = false; break; }
                const std::uint32_t bytes = feed->GetNBytesReceived();
                const std::uint32_t tick = CFrameTimers::TickCount();
                if (m_prevBytes < 0) {
                    set = false;
                } else {
                    const std::uint32_t dBytes = bytes - std::uint32_t(m_prevBytes);
                    const std::uint32_t dTick = tick - m_prevTick;
                    const double rate = dTick ? double(dBytes) / (double(dTick) * 0.001) : 0.0;
                    text = QString::asprintf("%d bytes/sec", int(rate));
                }
                m_prevBytes = bytes;
                m_prevTick = tick;
                break;
            }
            case ID_PANE_SERVER_BYTES:
                if (!feed) { set = false; break; }
                text = QString::asprintf("%.2fK bytes", double(feed->GetNBytesReceived()) / 1024.0);
                break;
            case ID_PANE_SERVER_QBYTES:
                if (!feed) { set = false; break; }
                text = QString::asprintf("%d qbytes", int(feed->GetBytesInRecvMessageQ()));
                break;
            case ID_PANE_SERVER_DELAY:
                if (!feed) { set = false; break; }
                text = QString::asprintf("%.2f sec", double(feed->GetServerDelay()) * 0.5 * 0.001);
                break;
            case ID_PANE_AVAIL_MEMORY:
                text = QString::fromStdString(FormatGroupedInt(
                           static_cast<long long>(AvailablePhysicalMemory() / 1024))) + QStringLiteral(" KB Free");
                break;
            default:
                set = false;
                break;
            }
            if (set)
                pane->setText(text), pane->repaint();
            continue;
        }
        if (k.id == ID_PANE_CPU)
            m_cpuLoad = GetCpuLoadPercent();
        if (k.last && k.net) {
            QString text;
            if (!k.last->IsComputed() || !k.net->IsComputed()) {
                text = QStringLiteral(": N/A");
                k.textColor = Qt::black;
                k.bgColor = ButtonFace();
            } else {
                text = QStringLiteral(": ") + QString::fromStdString(k.last->GetValueText()) + QStringLiteral(" (")
                     + QString::fromStdString(k.net->GetValueText()) + QStringLiteral(")");
                const bool down = k.net->GetValue() < 0;
                k.textColor = down ? Qt::white : Qt::black;
                k.bgColor = down ? QColor(255, 0, 0) : QColor(0, 255, 0);
            }
            if (text != k.text)
                k.text = text;
        }
        pane->update();
    }
}

void CMainStatusBar::CreateQuoteFormulas(CStatusPaneKind& k, const QString& symbol)
{
    k.DeleteFormulas();
    if (symbol.isEmpty())
        return;
    k.last = std::make_unique<TParser>(symbol.toStdString(), std::string(), "Last", 0);
    k.net = std::make_unique<TParser>(symbol.toStdString(), std::string(), "Net", 0);
    k.last->Parse(1, 0, 0, 0);
    k.net->Parse(1, 0, 0, 0);
}

void CMainStatusBar::DrawPane(unsigned id, QPainter& p, const QRect& rect)
{
    const int index = [&] {
        for (size_t i = 0; i < g_catalog.size(); ++i)
            if (g_catalog[i]->id == id)
                return int(i);
        return -1;
    }();
    if (index < 0)
        return;
    CStatusPaneKind& k = *g_catalog[size_t(index)];
    const QColor barBackground = m_bar ? m_bar->palette().color(QPalette::Window) : ButtonFace();
    switch (id) {
    case ID_PANE_SERVER_LOAD:
        p.fillRect(rect, barBackground);
        p.setPen(Qt::black);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(Qt::white);
        DrawPaneText(p, rect, QStringLiteral("N/A"));
        return;
    case ID_PANE_MARKET_TIME: {
        const std::uint32_t t = g_serverSecondsOfDay;
        const bool closing = (t >= 33900 && t <= 34199) || (t >= 57300 && t <= 57599);
        p.fillRect(rect, closing ? QColor(255, 0, 0) : ButtonFace());
        p.setPen(closing ? Qt::white : Qt::black);
        p.drawText(rect, Qt::AlignCenter, QString::fromStdString(MarketTimeText()));
        return;
    }
    case ID_PANE_CPU: {
        // The figure of the last refresh: a repaint in between must not take a sample of its own.
        const double load = m_cpuLoad;
        QRect filled = rect;
        filled.setWidth(int(rect.width() * load * 0.01));
        QRect rest = rect;
        rest.setLeft(filled.right() + 1);
        p.fillRect(rect, barBackground);
        p.fillRect(filled, QColor(255, 0, 0));
        // White reads on the red; on the bar's own ground the pane's text colour does.
        const QString text = QString::asprintf("CPU %.2f%%", load);
        const QColor barText = m_bar ? m_bar->palette().color(QPalette::WindowText) : QColor(Qt::black);
        for (const auto& [part, pen] : {std::pair{filled, QColor(Qt::white)}, std::pair{rest, barText}}) {
            if (part.isEmpty())
                continue;
            p.save();
            p.setClipRect(part, Qt::IntersectClip);
            p.setPen(pen);
            DrawPaneText(p, rect, text);
            p.restore();
        }
        return;
    }
    default:
        break;
    }
    QString label, symbol;
    switch (id) {
    case ID_PANE_NASDAQ: label = QStringLiteral("Nasdaq"); symbol = QString::fromStdString(CDataFeed::GetIndexSymbol(1)); break;
    case ID_PANE_DJIA: label = QStringLiteral("DJIA"); symbol = QString::fromStdString(CDataFeed::GetIndexSymbol(3)); break;
    case ID_PANE_DOT: label = QStringLiteral("DOT"); symbol = QString::fromStdString(CDataFeed::GetIndexSymbol(2)); break;
    default:
        if (!k.IsUserSymbolKind())
            return;
        label = symbol = k.userSymbol;
        break;
    }
    if (!k.last || !k.net)
        CreateQuoteFormulas(k, symbol);
    if (!k.last || !k.net) {
        // No symbol, no quote: the text is written in the button face, so that on a bar of that
        // colour an unused pane stays blank.
        p.fillRect(rect, barBackground);
        p.setPen(ButtonFace());
        DrawPaneText(p, rect, label + QStringLiteral(": N/A"));
        return;
    }
    const QColor bg = k.bgColor.isValid() ? k.bgColor : ButtonFace();
    p.fillRect(rect, bg);
    p.setPen(k.textColor.isValid() ? k.textColor : QColor(Qt::black));
    DrawPaneText(p, rect, label + (k.text.isEmpty() ? QStringLiteral(": N/A") : k.text));
}

int CMainStatusBar::PaneAt(const QPoint& barPoint) const
{
    if (!m_bar)
        return -1;
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i] && m_panes[i]->geometry().contains(barPoint))
            return int(i) + 1;
    if (m_messagePane && m_messagePane->geometry().contains(barPoint))
        return 0;
    return -1;
}

void CMainStatusBar::ShowMenu(const QPoint& barPoint)
{
    QMenu menu(m_bar);
    QAction* edit = menu.addAction(QStringLiteral("&Edit..."));
    QAction* remove = menu.addAction(QStringLiteral("&Remove"));
    menu.addSeparator();
    std::vector<std::pair<QAction*, int>> kinds;
    for (size_t i = 0; i < g_catalog.size(); ++i) {
        if (g_catalog[i]->IsUserSymbolKind())
            continue;
        QAction* a = menu.addAction(g_catalog[i]->name);
        a->setData(ID_STATUS_KIND_FIRST + int(i));
        kinds.emplace_back(a, int(i));
    }
    QAction* chosen = menu.exec(m_bar->mapToGlobal(barPoint));
    if (!chosen)
        return;
    if (chosen == edit) {
        EditProperties();
    } else if (chosen == remove) {
        RemovePane(barPoint);
    } else {
        for (auto& [a, i] : kinds)
            if (a == chosen)
                ChooseKind(barPoint, i);
    }
}

void CMainStatusBar::EditProperties()
{
    CStatusBarPropertiesDlg dialog(m_bar ? m_bar->window() : nullptr);
    if (dialog.exec() == QDialog::Accepted)
        ApplyPanes();
}

void CMainStatusBar::RemovePane(const QPoint& barPoint)
{
    const int pane = PaneAt(barPoint);
    if (pane < 1)
        return;   // the message pane stays
    const int position = pane - 1;
    CStatusPaneKind* k = KindAt(position);
    if (!k)
        return;
    k->DeleteFormulas();
    k->position = -1;
    k->shown = 0;
    for (auto& other : g_catalog)
        if (other->shown && other->position > position)
            --other->position;
    ApplyPanes();
}

void CMainStatusBar::ChooseKind(const QPoint& barPoint, int catalogueIndex)
{
    const int pane = PaneAt(barPoint);
    if (pane < 0 || catalogueIndex < 0 || catalogueIndex >= int(g_catalog.size()))
        return;
    CStatusPaneKind& kind = *g_catalog[size_t(catalogueIndex)];
    const int before = kind.shown ? kind.position : -1;
    if (pane == 0) {
        for (auto& other : g_catalog)
            if (other->shown)
                ++other->position;
        kind.position = 0;
        kind.shown = 1;
        if (before >= 0)
            for (auto& other : g_catalog)
                if (other.get() != &kind && other->shown && other->position > before + 1)
                    --other->position;
    } else {
        CStatusPaneKind* old = KindAt(pane - 1);
        if (!old || old == &kind)
            return;
        const int target = pane - 1;
        old->DeleteFormulas();
        old->shown = 0;
        old->position = -1;
        if (before >= 0)
            for (auto& other : g_catalog)
                if (other.get() != &kind && other->shown && other->position > before)
                    --other->position;
        // Closing up the old place moved the chosen pane one place left when it stood to the
        // right of that place; the kind goes where the chosen pane is now.
        kind.position = before >= 0 && before < target ? target - 1 : target;
        kind.shown = 1;
    }
    ApplyPanes();
}

// --- CStatusBarPropertiesDlg -----------------------------------------------------------------

CStatusBarPropertiesDlg::CStatusBarPropertiesDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Status Bar Properties"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Available Fields"), this), 0, 0);
    m_available = new QListWidget(this);
    m_available->setObjectName(QString::number(IDC_AVAILABLE));
    grid->addWidget(m_available, 1, 0, 4, 1);
    auto* add = new QPushButton(QStringLiteral(">>"), this);
    add->setObjectName(QString::number(IDC_ADD));
    auto* remove = new QPushButton(QStringLiteral("<<"), this);
    remove->setObjectName(QString::number(IDC_REMOVE));
    grid->addWidget(add, 1, 1);
    grid->addWidget(remove, 2, 1);
    m_chosen = new QListWidget(this);
    m_chosen->setObjectName(QString::number(IDC_CHOSEN));
    grid->addWidget(m_chosen, 1, 2, 4, 1);
    auto* up = new QPushButton(QStringLiteral("Move Up"), this);
    up->setObjectName(QString::number(IDC_MOVE_UP));
    auto* down = new QPushButton(QStringLiteral("Move Down"), this);
    down->setObjectName(QString::number(IDC_MOVE_DOWN));
    grid->addWidget(up, 1, 3);
    grid->addWidget(down, 2, 3);
    m_symbolLabel = new QLabel(QStringLiteral("Symbol:"), this);
    m_symbolLabel->setObjectName(QString::number(IDC_SYMBOL_LABEL));
    m_symbol = new QLineEdit(this);
    m_symbol->setObjectName(QString::number(IDC_SYMBOL));
    grid->addWidget(m_symbolLabel, 5, 0);
    grid->addWidget(m_symbol, 5, 1, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 6, 0, 1, 4);
    connect(buttons, &QDialogButtonBox::accepted, this, &CStatusBarPropertiesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &CStatusBarPropertiesDlg::OnAdd);
    connect(remove, &QPushButton::clicked, this, &CStatusBarPropertiesDlg::OnRemove);
    connect(up, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(down, &QPushButton::clicked, this, [this] { OnMove(1); });
    connect(m_available, &QListWidget::itemSelectionChanged, this, [this] { UpdateSymbolField(); });

    for (size_t i = 0; i < g_catalog.size(); ++i)
        if (!g_catalog[i]->shown) {
            auto* item = new QListWidgetItem(g_catalog[i]->name, m_available);
            item->setData(Qt::UserRole, int(i));
        }
    for (CStatusPaneKind* k : ShownPanesInOrder()) {
        const int i = FindStatusPaneKind(k->name);
        auto* item = new QListWidgetItem(ChosenLabel(i), m_chosen);
        item->setData(Qt::UserRole, i);
    }
    CentreWindowOnScreen(this);
    UpdateSymbolField();
}

QString CStatusBarPropertiesDlg::ChosenLabel(int i) const
{
    const CStatusPaneKind& k = *g_catalog[size_t(i)];
    return k.userSymbol.isEmpty() ? k.name : k.name + QStringLiteral("(") + k.userSymbol + QStringLiteral(")");
}

void CStatusBarPropertiesDlg::UpdateSymbolField()
{
    QListWidgetItem* item = m_available->item(GetFocusedSelectedItem(m_available));
    const bool user = item && g_catalog[size_t(item->data(Qt::UserRole).toInt())]->IsUserSymbolKind();
    m_symbolLabel->setEnabled(user);
    m_symbol->setEnabled(user);
}

void CStatusBarPropertiesDlg::OnAdd()
{
    const int row = GetFocusedSelectedItem(m_available);
    if (row < 0)
        return;
    const int i = m_available->item(row)->data(Qt::UserRole).toInt();
    CStatusPaneKind& k = *g_catalog[size_t(i)];
    if (k.IsUserSymbolKind()) {
        const QString symbol = m_symbol->text().trimmed();
        if (symbol.isEmpty()) {
            MessageBoxFromId(this, IDS_PROVIDE_SYMBOL);
            return;
        }
        SetStatusPaneSymbol(k, symbol);
    } else {
        SetStatusPaneSymbol(k, QString());
    }
    delete m_available->takeItem(row);
    auto* item = new QListWidgetItem(ChosenLabel(i));
    item->setData(Qt::UserRole, i);
    const int at = GetFocusedSelectedItem(m_chosen);
    m_chosen->insertItem(at < 0 ? m_chosen->count() : at, item);
    if (m_available->count() > 0)
        m_available->setCurrentRow(qMin(row, m_available->count() - 1));
    UpdateSymbolField();
}

void CStatusBarPropertiesDlg::OnRemove()
{
    const int row = GetFocusedSelectedItem(m_chosen);
    if (row < 0)
        return;
    const int i = m_chosen->item(row)->data(Qt::UserRole).toInt();
    delete m_chosen->takeItem(row);
    auto* item = new QListWidgetItem(g_catalog[size_t(i)]->name, m_available);
    item->setData(Qt::UserRole, i);
    if (m_chosen->count() > 0)
        m_chosen->setCurrentRow(qMin(row, m_chosen->count() - 1));
}

void CStatusBarPropertiesDlg::OnMove(int delta)
{
    const int row = GetFocusedSelectedItem(m_chosen);
    const int to = row + delta;
    if (row < 0 || to < 0 || to >= m_chosen->count())
        return;
    QListWidgetItem* item = m_chosen->takeItem(row);
    m_chosen->insertItem(to, item);
    m_chosen->setCurrentRow(to);
}

void CStatusBarPropertiesDlg::accept()
{
    for (int r = 0; r < m_available->count(); ++r) {
        CStatusPaneKind& k = *g_catalog[size_t(m_available->item(r)->data(Qt::UserRole).toInt())];
        k.DeleteFormulas();
        k.position = -1;
        k.shown = 0;
    }
    for (int r = 0; r < m_chosen->count(); ++r) {
        CStatusPaneKind& k = *g_catalog[size_t(m_chosen->item(r)->data(Qt::UserRole).toInt())];
        k.shown = 1;
        k.position = r;
    }
    QDialog::accept();
}
