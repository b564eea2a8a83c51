#include "host/web_viewer.h"
#include "framework/drop_answer.h"
#include "util/draw_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QOpenGLContext>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "framework/base_frame.h"
#include "framework/symbol_link_hub.h"
#include "util/command_ids.h"
#include "util/home_folder.h"
#include "util/profile.h"
#include "host/link_view.h"
#include "host/web_browser_control.h"
#include "host/web_doc.h"

#include <unistd.h>

// Qt GUI's global share context (exported by it, declared only in its private headers).
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {
const QString kHistorySection = QStringLiteral("WebAddress");

QString& EngineFolder()
{
    static QString folder;
    return folder;
}

// The engine draws through a graphics context shared with Qt's. Qt makes that context at
// start-up only when asked before the application object exists, which would cost every
// session a graphics context; it is made here instead, before the engine module loads (the
// engine checks for it while loading). It goes first thing as the application object ends,
// while the window system it was made on still stands: as a child of the application object
// it went with the other children, after the window system, and crashed releasing itself.
void EnsureSharedGraphicsContext()
{
    if (!qt_gl_global_share_context()) {
        auto* context = new QOpenGLContext;
        context->create();
        qt_gl_set_global_share_context(context);
        qAddPostRoutine([] {
            QOpenGLContext* shared = qt_gl_global_share_context();
            qt_gl_set_global_share_context(nullptr);
            delete shared;
        });
    }
}

// Loads the engine module once; later windows reuse it (or its failure).
CreateWebBrowserControlFn EngineEntry(QString* error)
{
    static bool tried = false;
    static CreateWebBrowserControlFn entry = nullptr;
    static QString failure;
    static QLibrary* library = nullptr;  // kept for the process's life, like the module it holds
    if (!tried) {
        tried = true;
        // The engine ends the whole process when it is to run as root with its sandbox (the
        // sandbox cannot protect a superuser anyway): as root it is started without it.
        if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        EnsureSharedGraphicsContext();
        const QString folder = EngineFolder().isEmpty() ? ProgramExeFolder() : EngineFolder();
        library = new QLibrary(folder + QLatin1Char('/') + QLatin1String(kWebEngineModuleName));
        library->setLoadHints(QLibrary::PreventUnloadHint);
        entry = reinterpret_cast<CreateWebBrowserControlFn>(library->resolve(kCreateWebBrowserControlSymbol));
        if (!entry)
            failure = library->errorString();
    }
    if (error)
        *error = failure;
    return entry;
}

struct SizeCommand {
    int id;
    int fontType;
    const char* menuText;    // the window's menu
    const char* buttonText;  // the toolbar's drop-down
};
constexpr SizeCommand kSizeCommands[] = {
    {CWebViewer::ID_LARGEST, CWebDoc::Largest, "Largest", "Lar&gest"},
    {CWebViewer::ID_LARGE, CWebDoc::Large, "Large", "&Larger"},
    {CWebViewer::ID_MEDIUM, CWebDoc::Medium, "Medium", "&Medium"},
    {CWebViewer::ID_SMALL, CWebDoc::Small, "Small", "&Smaller"},
    {CWebViewer::ID_SMALLEST, CWebDoc::Smallest, "Smallest", "Sm&allest"},
};

struct MenuCommand {
    int id;
    const char* text;
};
constexpr MenuCommand kMenuCommands[] = {
    {CWebViewer::ID_BACK, "&Back\tAlt+Left Arrow"}, {CWebViewer::ID_FORWARD, "&Forward\tAlt+Right Arrow"},
    {CWebViewer::ID_REFRESH, "&Refresh\tF5"},       {CWebViewer::ID_STOP, "Sto&p\tEsc"},
    {CWebViewer::ID_HOME, "Home\tHome"},            {CWebViewer::ID_LOCK_HOME, "Lock Home URL"},
    {0, nullptr},
    {CWebViewer::ID_CUT, "Cu&t\tCtrl+X"},           {CWebViewer::ID_COPY, "&Copy\tCtrl+C"},
    {CWebViewer::ID_PASTE, "&Paste\tCtrl+V"},
    {0, nullptr},
    {CWebViewer::ID_BROWSER_TOOLBAR, "Browser Toolbar"}, {CWebViewer::ID_TITLE_BAR, "Title Bar"},
};
} // namespace

void CWebViewer::SetEngineModuleFolder(const QString& folder) { EngineFolder() = folder; }

CWebViewer::CWebViewer(CWebDoc* doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolbar = new QToolBar(QStringLiteral("Browser Toolbar"), this);
    m_toolbar->setIconSize(QSize(16, 16));
    auto addButton = [this](QStyle::StandardPixmap icon, const QString& tip, int id) {
        QAction* a = m_toolbar->addAction(StandardIcon(icon), tip);
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] {
            const CUserCommand command(m_doc);
            RunCommand(id, nullptr);
        });
    };
    addButton(QStyle::SP_ArrowBack, QStringLiteral("Back"), ID_BACK);
    addButton(QStyle::SP_ArrowForward, QStringLiteral("Forward"), ID_FORWARD);
    addButton(QStyle::SP_BrowserStop, QStringLiteral("Stop"), ID_STOP);
    addButton(QStyle::SP_BrowserReload, QStringLiteral("Refresh"), ID_REFRESH);
    addButton(QStyle::SP_DirHomeIcon, QStringLiteral("Home"), ID_HOME);
    auto* sizes = new QToolButton(m_toolbar);
    sizes->setText(QStringLiteral("Font"));
    sizes->setToolTip(QStringLiteral("Text Size"));
    sizes->setPopupMode(QToolButton::InstantPopup);
    auto* sizeMenu = new QMenu(QStringLiteral("Font"), sizes);
    for (const SizeCommand& c : kSizeCommands) {
        QAction* a = sizeMenu->addAction(QString::fromLatin1(c.buttonText));
        a->setData(c.id);
        connect(a, &QAction::triggered, this, [this, id = c.id] {
            const CUserCommand command(m_doc);
            RunCommand(id, nullptr);
        });
    }
    sizes->setMenu(sizeMenu);
    m_toolbar->addWidget(sizes)->setData(int(ID_FONT_MENU));
    // The window's menu (the page keeps its own context menu).
    auto* windowMenu = new QToolButton(m_toolbar);
    windowMenu->setText(QStringLiteral("Browser"));
    windowMenu->setPopupMode(QToolButton::InstantPopup);
    auto* holder = new QMenu(windowMenu);
    connect(holder, &QMenu::aboutToShow, this, [this, holder] {
        holder->clear();
        FillMenu(holder);
    });
    windowMenu->setMenu(holder);
    m_toolbar->addWidget(windowMenu);
    m_address = new QComboBox(m_toolbar);
    m_address->setObjectName(QStringLiteral("AddressBox"));
    m_address->setEditable(true);
    m_address->setInsertPolicy(QComboBox::NoInsert);
    m_address->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The combo box takes the keys of its edit field first (its field's focus proxy).
    m_address->installEventFilter(this);
    m_address->lineEdit()->installEventFilter(this);
    connect(m_address, &QComboBox::activated, this, [this](int index) {
        const QString address = m_address->itemText(index);
        if (m_doc)
            m_doc->OnAddressEntered(address);
        Navigate(address);
    });
    m_toolbar->addWidget(m_address)->setData(int(ID_ADDRESS_BOX));
    layout->addWidget(m_toolbar);
    m_refusal = new QLabel(this);
    m_refusal->setObjectName(QStringLiteral("RefusalLine"));
    m_refusal->setWordWrap(true);
    m_refusal->setContentsMargins(6, 4, 6, 4);
    m_refusal->setStyleSheet(QStringLiteral("background: #fff4c0; color: black;"));
    m_refusal->hide();
    layout->addWidget(m_refusal);

    const IWebBrowserControl::Events events{
        [this](const QString& title) {
            if (m_doc && !title.isEmpty())
                m_doc->SetTitle(title);
        },
        [this](const QUrl& url, bool ok) {
            if (m_browser)
                OnLoadFinished(url, ok);
        },
        // The page's menu carries the window's commands, so a hidden toolbar can come back.
        [this](QMenu* menu) { FillMenu(menu->addMenu(QStringLiteral("Browser"))); },
    };
    if (CreateWebBrowserControlFn create = EngineEntry(&m_engineError))
        m_browser = create(this, ProgramHomePath(QStringLiteral("WebEngine")), events);
    if (m_browser) {
        layout->addWidget(m_browser->Widget(), 1);
        // Drops on a symbol-sensitive window choose its symbol; the page never takes them.
        if (doc && doc->m_mode == CWebDoc::SymbolSensitive)
            m_browser->Widget()->setAcceptDrops(false);
    } else {
        m_engineMessage = new QLabel(
            QStringLiteral("The web browser could not be started: %1.").arg(m_engineError), this);
        m_engineMessage->setAlignment(Qt::AlignCenter);
        m_engineMessage->setWordWrap(true);
        layout->addWidget(m_engineMessage, 1);
    }

    const struct {
        QKeySequence keys;
        int id;
    } shortcuts[] = {{QKeySequence(Qt::ALT | Qt::Key_Left), ID_BACK},
                     {QKeySequence(Qt::ALT | Qt::Key_Right), ID_FORWARD},
                     {QKeySequence(Qt::Key_F5), ID_REFRESH},
                     {QKeySequence(Qt::Key_Escape), ID_STOP},
                     {QKeySequence(Qt::Key_Home), ID_HOME}};
    for (const auto& s : shortcuts) {
        auto* shortcut = new QShortcut(s.keys, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        SetCommandId(shortcut, s.id);
        connect(shortcut, &QShortcut::activated, this, [this, id = s.id] {
            // Home in a symbol-sensitive window is not a command of its own.
            if (id != ID_HOME || (m_doc && m_doc->m_mode != CWebDoc::SymbolSensitive))
                RunCommand(id, nullptr);
        });
    }

    LoadHistory();
    if (doc) {
        connect(doc, &CBaseDoc::viewsUpdated, this, &CWebViewer::OnUpdate);
        m_toolbar->setVisible(!doc->m_toolbarHidden);
        ApplyZoom();
        // Only the load of the address the window opened with is its own: a window stored
        // before any page was shown (no address) has none, and its first page is the user's.
        m_ownFirstLoad = Navigate(doc->m_url);
        doc->SetModifiedFlag(false);
    }
}

CWebViewer::~CWebViewer()
{
    SaveHistory();
    // The engine goes first, while everything its last signals reach still stands.
    if (m_browser) {
        QWidget* engine = m_browser->Widget();
        m_browser = nullptr;
        delete engine;
    }
}

CBaseFrame* CWebViewer::Frame() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = qobject_cast<CBaseFrame*>(w))
            return f;
    return nullptr;
}

void CWebViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown || !m_doc)
        return;
    m_shown = true;
    if (CBaseFrame* frame = Frame()) {
        if (m_doc->m_mode == CWebDoc::SymbolSensitive)
            frame->setWindowIcon(StandardIcon(QStyle::SP_FileDialogContentsView));
        connect(frame, &QMdiSubWindow::windowStateChanged, this,
                [this](Qt::WindowStates before, Qt::WindowStates now) {
                    if ((now & Qt::WindowActive) && !(before & Qt::WindowActive))
                        OnActivated();
                });
    }
    m_doc->ReplayPendingLayout();
}

void CWebViewer::OnActivated()
{
    if (!m_doc)
        return;
    if (m_doc->m_mode == CWebDoc::SymbolSensitive)
        ShowLinkState();
    else
        m_address->setEditText(m_doc->m_url);
}

void CWebViewer::ShowLinkState()
{
    if (CSymbolLinkHub* hub = GetSymbolLinkHub(); hub && m_doc)
        hub->ShowDocumentState(QString(), QString(), 0, 1, m_doc->GetSymbolStatus(), 1, m_doc->GetIntervalStatus());
}

void CWebViewer::OnUpdate(QObject*, qint64 hint, QObject* object)
{
    if (hint == WebHint::Navigate) {
        if (m_doc)
            Navigate(m_doc->m_url);
        return;
    }
    if (hint == WebHint::ShowLinkState) {
        ShowLinkState();
        return;
    }
    HandleFrameLayoutHint(Frame(), hint, object);
}

bool CWebViewer::ShowRefusal(const QString& address)
{
    const QString refusal = CWebDoc::RefusalOf(address);
    m_refusal->setText(refusal);
    m_refusal->setVisible(!refusal.isEmpty());
    return !refusal.isEmpty();
}

bool CWebViewer::Navigate(const QString& address)
{
    // Another address asked for: whatever completes next is no longer the window's own load.
    m_ownFirstLoad = false;
    if (ShowRefusal(address) || !CWebDoc::IsOpenableAddress(address))
        return false;
    if (m_doc && m_doc->m_mode != CWebDoc::SymbolSensitive)
        m_address->setEditText(address);
    if (!m_browser)
        return false;
    m_browser->Navigate(QUrl(address.trimmed()));
    return true;
}

void CWebViewer::NavigateHome()
{
    if (m_doc && !m_doc->m_rawUrl.isEmpty())
        Navigate(m_doc->m_rawUrl);
}

void CWebViewer::EnterAddress(const QString& typed)
{
    if (typed.trimmed().isEmpty())
        return;
    // A typed host name without a scheme is a web address; spaces and the like are encoded.
    const QString text = QUrl::fromUserInput(typed.trimmed()).toString(QUrl::FullyEncoded);
    // Every typed text is kept in the box, also one that is not opened (to be put right).
    m_address->addItem(text);
    if (ShowRefusal(text))
        return;
    if (m_doc)
        m_doc->OnAddressEntered(text);
    Navigate(text);
}

void CWebViewer::OnLoadFinished(const QUrl& url, bool)
{
    if (!m_doc)
        return;
    if (m_doc->m_mode != CWebDoc::SymbolSensitive) {
        const QString address = url.toString(QUrl::FullyEncoded);
        m_address->setEditText(address);
        m_doc->OnDocumentComplete(address);
    }
    if (m_ownFirstLoad) {
        m_ownFirstLoad = false;
        m_doc->SetModifiedFlag(false);
        if (m_doc->IsNewDocument())
            m_doc->MarkSettled();   // the first page is the window's own, not a change
    }
}

void CWebViewer::ApplyZoom()
{
    if (m_browser && m_doc)
        m_browser->SetZoomFactor(CWebDoc::ZoomFactorOf(m_doc->m_fontType));
}

bool CWebViewer::OnCmdMsg(int id, CCmdUI* ui)
{
    for (const SizeCommand& c : kSizeCommands)
        if (c.id == id)
            return false;
    return RunCommand(id, ui);
}

bool CWebViewer::RunCommand(int id, CCmdUI* ui)
{
    if (!m_doc)
        return false;
    if (id == ID_TITLE_BAR)
        return HandleTitleBarCommand(m_doc, Frame(), id, ui);
    for (const SizeCommand& c : kSizeCommands)
        if (c.id == id) {
            if (ui) {
                ui->SetCheck(m_doc->m_fontType == c.fontType);
            } else {
                m_doc->SetFontType(c.fontType);
                ApplyZoom();
            }
            return true;
        }
    const bool symbolSensitive = m_doc->m_mode == CWebDoc::SymbolSensitive;
    switch (id) {
    case ID_BACK:
    case ID_FORWARD:
    case ID_REFRESH:
    case ID_STOP:
        if (ui) {
            ui->Enable(m_browser && (id == ID_BACK      ? m_browser->CanGoBack()
                                     : id == ID_FORWARD ? m_browser->CanGoForward()
                                                        : true));
        } else if (m_browser) {
            m_ownFirstLoad = false;
            if (id == ID_BACK)
                m_browser->Back();
            else if (id == ID_FORWARD)
                m_browser->Forward();
            else if (id == ID_REFRESH)
                m_browser->Reload();
            else
                m_browser->Stop();
        }
        return true;
    case ID_HOME:
        if (ui)
            ui->Enable(!symbolSensitive);
        else if (!symbolSensitive)
            NavigateHome();
        return true;
    case ID_LOCK_HOME:
        if (ui)
            ui->SetCheck(m_doc->m_locked);
        else
            m_doc->ToggleLocked();
        return true;
    case ID_BROWSER_TOOLBAR:
        if (ui) {
            ui->SetCheck(!m_toolbar->isHidden());
        } else {
            m_toolbar->setVisible(m_toolbar->isHidden());
            m_doc->m_toolbarHidden = m_toolbar->isHidden();
            m_doc->SetModifiedFlag();   // kept with the window
        }
        return true;
    // Cut, Copy and Paste act on the address box's edit field, whether they come from a menu,
    // a toolbar button or the keys the field itself answers (Copy is the shell's shared command).
    case ID_CUT:
    case ID_COPY:
    case ID_PASTE: {
        QLineEdit* field = m_address->lineEdit();
        if (ui) {
            ui->Enable(id == ID_COPY ? field->hasSelectedText() : field->hasFocus());
        } else if (id == ID_CUT) {
            field->cut();
        } else if (id == ID_COPY) {
            field->copy();
        } else {
            field->paste();
        }
        return true;
    }
    default:
        return false;
    }
}

QMenu* CWebViewer::BuildMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    FillMenu(menu);
    return menu;
}

void CWebViewer::FillMenu(QMenu* menu)
{
    auto add = [this](QMenu* to, int id, const QString& text) {
        QAction* a = to->addAction(text);
        a->setData(id);
        CCmdUI ui(id);
        RunCommand(id, &ui);
        a->setEnabled(ui.IsEnabled());
        a->setCheckable(ui.IsCheckable());
        a->setChecked(ui.IsChecked());
        connect(a, &QAction::triggered, this, [this, id] {
            const CUserCommand command(m_doc);
            RunCommand(id, nullptr);
        });
    };
    for (const MenuCommand& c : kMenuCommands) {
        if (!c.text)
            menu->addSeparator();
        else
            add(menu, c.id, QString::fromLatin1(c.text));
    }
    QMenu* sizes = menu->addMenu(QStringLiteral("Text Size"));
    for (const SizeCommand& c : kSizeCommands)
        add(sizes, c.id, QString::fromLatin1(c.menuText));
}

void CWebViewer::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = BuildMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool CWebViewer::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the address box goes to the typed text; the box itself never sees it, so a
    // typed text equal to an entry is not also taken as choosing that entry.
    if ((watched == m_address || watched == m_address->lineEdit()) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            EnterAddress(m_address->lineEdit()->text());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CWebViewer::dragEnterEvent(QDragEnterEvent* event)
{
    AnswerDropAsCopy(event, m_doc && m_doc->m_mode == CWebDoc::SymbolSensitive && event->mimeData()->hasText());
}

void CWebViewer::dragMoveEvent(QDragMoveEvent* event)
{
    AnswerDropAsCopy(event, m_doc && m_doc->m_mode == CWebDoc::SymbolSensitive && event->mimeData()->hasText());
}

void CWebViewer::dropEvent(QDropEvent* event)
{
    if (AnswerDropAsCopy(event, m_doc && event->mimeData()->hasText()))
        m_doc->ApplyDroppedText(event->mimeData()->text());
}

void CWebViewer::LoadHistory()
{
    const int count = ProfileListLength(kHistorySection, QStringLiteral("WebAddressCount"), QStringLiteral("Addr"));
    for (int i = 0; i < count; ++i) {
        const QString address = GetProfileString(kHistorySection, QStringLiteral("Addr%1").arg(i));
        if (!address.isEmpty())
            m_address->addItem(address);
    }
    m_address->setEditText(QString());
}

void CWebViewer::SaveHistory() const
{
    const int count = std::min(m_address->count(), kMaxHistory);
    for (int i = 0; i < count; ++i)
        WriteProfileString(kHistorySection, QStringLiteral("Addr%1").arg(i), m_address->itemText(i));
    WriteProfileInt(kHistorySection, QStringLiteral("WebAddressCount"), count);
}
