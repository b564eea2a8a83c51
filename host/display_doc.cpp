#include "host/display_doc.h"
#include "framework/drop_answer.h"
#include "framework/link_sessions.h"
#include "util/wait_cursor.h"
#include "util/record_section.h"

#include "host/plugin_host.h"
#include "host/plugin_registry.h"
#include "host/plugin_wrappers.h"
#include "host/link_doc.h"
#include "host/link_view.h"
#include "host/window_print.h"

#include "framework/app_command_ids.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/shell_hooks.h"
#include "framework/symbol_link_hub.h"
#include "util/app_preferences.h"
#include "util/brand.h"
#include "util/draw_helpers.h"
#include "util/command_ids.h"
#include "util/list_helpers.h"
#include "util/image_export.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"
#include "util/text_record.h"
#include "framework/workspace_file.h"
#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMap>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QUrl>

extern CDataFeed* g_pDataFeed;

namespace {

QList<CDisplayDoc*> g_openDisplayDocs;
// Title numbers per plug-in library: never reused during a run.
QMap<QString, int>& TitleCounters()
{
    static QMap<QString, int> counters;
    return counters;
}

// The broadcast room draws no link buttons of its own.
const QUuid kRoomGuid("{BC5A8BA1-720A-11D4-97F3-0060977EE84E}");

TqLogFont DefaultLogFont()
{
    TqLogFont f{};
    const QFont font = QApplication::font();
    f.height = -(font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 96 / 72));
    f.weight = font.bold() ? 700 : 400;
    f.italic = font.italic();
    qstrncpy(f.faceName, font.family().toUtf8().constData(), sizeof f.faceName);
    return f;
}

} // namespace

CDisplayDoc::CDisplayDoc()
{
    // It links by what its plug-in says it takes, once one is bound.
    EnableLinking(false, false);
    SetDocTypeName(QStringLiteral("Display"));   // until a plug-in is bound
    g_openDisplayDocs.append(this);
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->AddDocument(this);
}

CDisplayDoc::~CDisplayDoc()
{
    g_openDisplayDocs.removeAll(this);
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->RemoveDocument(this);
    if (m_wrapper) {
        // Normally the window went with the view; the library goes once nothing can call it.
        DestroyPluginWindow();
        CPluginRegistry::Instance().RemoveDisplayWrapper(m_wrapper.get());
    }
}

void CDisplayDoc::SetPendingPluginPath(const QString& path) { GetNewDocumentHandOver().displayPlugin = path; }
QString CDisplayDoc::PendingPluginPath() { return GetNewDocumentHandOver().displayPlugin; }
QList<CDisplayDoc*> CDisplayDoc::OpenDocuments() { return g_openDisplayDocs; }

CDisplayDoc* CDisplayDoc::FindByInstance(void* instance)
{
    if (!instance)
        return nullptr;
    for (CDisplayDoc* doc : g_openDisplayDocs)
        if (doc->m_instance == instance)
            return doc;
    return nullptr;
}

void CDisplayDoc::SetInstance(void* instance)
{
    m_instance = instance;
    if (m_wrapper)
        m_wrapper->m_instance = instance;
}

void CDisplayDoc::SetProperty(int code, intptr_t value)
{
    if (m_wrapper && m_instance)
        m_wrapper->DisplaySetProperty(m_instance, code, value);
}

bool CDisplayDoc::ContentReportsModified() const
{
    return m_wrapper && m_instance && m_wrapper->DisplayIsModified && m_wrapper->DisplayIsModified(m_instance) != 0;
}

void CDisplayDoc::ClearContentModified() { SetProperty(TQ_DISPLAY_SET_MODIFIED, 0); }

void CDisplayDoc::SizePluginWindow(int width, int height)
{
    if (!m_wrapper || !m_instance)
        return;
    // Whether a size is a change is the host's to say (a place the user gives the window,
    // above): the plug-in marks itself modified at every size it is given, the main window's
    // layout and the window's first size too, so its flag is kept as it was.
    const bool had = ContentReportsModified();
    m_wrapper->DisplaySize(m_instance, width, height);
    if (!had)
        SetProperty(TQ_DISPLAY_SET_MODIFIED, 0);
}

bool CDisplayDoc::BindPlugin()
{
    const QString path = PendingPluginPath();
    if (path.isEmpty() || !CPluginRegistry::IsAllowedPluginPath(path))
        return false;
    m_wrapper = std::make_unique<CDisplayPlugin>(path);
    if (!m_wrapper->IsComplete())
        return false;
    CPluginRegistry::Instance().AddDisplayWrapper(m_wrapper.get());
    // The window links by symbol, and by interval where the feed lets intervals (or all sessions)
    // be chosen, as its plug-in says; it offers the island lock where the plug-in does. The
    // frame's caption, its link menus and the symbol bars all go by these.
    const uint32_t flags = m_wrapper->DisplaySupportFlags();
    const bool intervals = (flags & TQ_DISPLAY_FLAG_INTERVAL_BAR) && g_pDataFeed &&
                           (g_pDataFeed->GetParam(kFeedParamFeatures) & (0x80 | 0x08));
    EnableLinking((flags & TQ_DISPLAY_FLAG_SYMBOL_BAR) != 0, intervals);
    SetIslandAvailable((flags & TQ_DISPLAY_FLAG_FRAME_OPTION) != 0);
    UpdateAllViews(nullptr, kDisplayHintCreateWindow);
    if (!m_instance)
        CreatePluginWindow(nullptr);
    // Each plug-in kind keeps its own recent styles.
    SetDocTypeName(QStringLiteral("MRU") + m_wrapper->GetString(m_instance, TQ_DISPLAY_STR_EXTENSION));
    TqGuid guid{};
    int32_t version = 0;
    m_wrapper->DisplayGetVerInfo(&guid, &version);
    if (GuidToUuid(guid) == kRoomGuid)
        ShowLinkButtons(false);
    // The host text is the brand's chat server: the broadcast room plug-in registers and lists
    // rooms there (empty: the plug-in keeps its own default).
    if (m_wrapper->DisplaySetString && m_instance)
        m_wrapper->DisplaySetString(m_instance, TQ_DISPLAY_STR_HOST_TEXT, g_Brand.ChatServer.toUtf8().constData());
    return true;
}

bool CDisplayDoc::OnNewDocument()
{
    if (!CBaseDoc::OnNewDocument() || !BindPlugin())
        return false;
    const QString shortName = m_wrapper->GetString(m_instance, TQ_DISPLAY_STR_SHORT_NAME);
    if (!shortName.isEmpty()) {
        SetTitle(NextNumberedTitle(shortName, TitleCounters()[m_wrapper->GetPath()], this));
    }
    LoadDefaultStyle();
    // As a new chart: the symbol bar's symbol and interval, else the last ones passed on.
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        OnLinkChange(hub->NewWindowSymbol(), hub->NewWindowInterval(), hub->GetAllSessions(), 0, 0, 1);
    SetModifiedFlag(false);
    SetProperty(TQ_DISPLAY_SET_MODIFIED, 0);
    return true;
}

bool CDisplayDoc::OnOpenDocument(const QString&)
{
    QIODevice* file = GetWorkspaceOpenFile();
    if (!file || !BindPlugin())
        return false;
    Serialize(*file, false);
    SetModifiedFlag(false);
    SetProperty(TQ_DISPLAY_SET_MODIFIED, 0);
    return true;
}

void CDisplayDoc::Serialize(QIODevice& file, bool storing)
{
    // A copy written elsewhere (a style, a broadcast, a copy of the workspace) stores nothing of
    // the workspace: a change the plug-in reported stays the document's until the workspace is
    // saved.
    const bool changed = storing && ContentReportsModified();
    if (storing)
        WriteBlock(file);
    else
        ReadBlock(file);
    SetProperty(TQ_DISPLAY_SET_MODIFIED, 0);
    if (changed)
        SetModifiedFlag(true);
}

void CDisplayDoc::WriteBlock(QIODevice& file)
{
    WriteSectionOpen(file, "Plugin");
    if (m_wrapper && m_instance) {
        CPluginStream stream(file);
        m_wrapper->DisplaySave(m_instance, stream.Get(), 0);
    }
    WriteFileVersionLine(file, "1.00");
    if (m_wrapper) {
        const QString desc = m_wrapper->GetDesc();
        if (!desc.isEmpty())
            WriteTextLine(file, "Plugin", desc.toStdString());
    }
    WriteTextLine(file, "Symbol", m_symbol.toStdString());
    WriteTextLine(file, "Interval", m_interval.toStdString());
    WriteYesNoLine(file, "AllSessions", m_allSessions != 0);
    if (const QList<CBaseFrame*> frames = Frames(); !frames.isEmpty()) {
        WriteRectLine(file, "WndRect", StoredWindowRect(frames.first()));
        WriteTextLine(file, "WndPlacement", GetPlacementText(frames.first()));
    }
    CBaseDoc::Serialize(file, true);
    WriteSectionClose(file, "Plugin");
}

void CDisplayDoc::ReadBlock(QIODevice& file)
{
    std::string line;
    TryReadRecordLine(file, line);
    if (line != "[Plugin]" && line != "[VqPlugin]")
        return;
    if (m_wrapper && m_instance) {
        CPluginStream stream(file);
        m_wrapper->DisplayLoad(m_instance, stream.Get(), m_loadWord);
    }
    WinRect rect;
    std::string placement;
    QString description;
    ReadSectionLines(file, "Plugin", [&](const std::string& l) {
        const std::string key = UpperKeyOfLine(l);
        if (key == "DESC")
            description = QString::fromStdString(TextAfterEquals(l));
        if (key == "FILEVERSION" || key == "DESC")
            return;
        if (key == "WNDPLACEMENT")
            placement = TextAfterEquals(l);
        else if (key == "SYMBOL")
            m_symbol = QString::fromStdString(TextAfterEquals(l));
        else if (key == "INTERVAL")
            m_interval = QString::fromStdString(TextAfterEquals(l));
        else if (key == "ALLSESSIONS")
            m_allSessions = IsYesText(TextAfterEquals(l)) ? 1 : 0;
        else if (key == "WNDRECT")
            rect = ParseRectLine(l);
        else
            ReadBaseKey(key, l, file);
    });
    if (description.isEmpty() && m_wrapper)
        description = m_wrapper->GetDesc();
    if (!description.isEmpty())
        SetLoadingWorkspaceItem(QStringLiteral("Loading ") + description
                                + (m_symbol.isEmpty() ? QString() : QStringLiteral(" - ") + m_symbol));
    if (!placement.empty())
        m_pendingPlacement = QString::fromStdString(placement);
    if (m_loadWord)
        return;   // a style: the window keeps its place, symbol and interval
    if (rect.width() > 0 && rect.height() > 0)
        m_pendingRect = QRect(rect.left, rect.top, rect.width(), rect.height());
    OnLinkChange(m_symbol, m_interval, m_allSessions, 0, 0, 1);
}

void CDisplayDoc::OnLinkChange(const QString& symbolIn, const QString& interval, int allSessions,
                               int symbolGroup, int intervalGroup, int force)
{
    // In the feed's qualified form, asking the feed where its cache does not know the symbol.
    const QString symbol = symbolIn.isEmpty() ? QString()
        : QString::fromStdString(ParseQualifySymbol(symbolIn.toStdString(), false));
    const bool takeInterval = AcceptsLinkGroup(GetIntervalStatus(), intervalGroup, force != 0);
    const bool takeSymbol = AcceptsLinkGroup(GetSymbolStatus(), symbolGroup, force != 0);
    if (intervalGroup == 8 && !takeSymbol)
        return;
    if (takeInterval && !interval.isEmpty())
        m_interval = interval;
    if (takeSymbol && !symbol.isEmpty())
        m_symbol = symbol;
    if (LinkChangeTakesAllSessions(takeInterval, takeSymbol))
        m_allSessions = allSessions;
    if ((!takeInterval && !takeSymbol) || m_interval.isEmpty() || m_symbol.isEmpty())
        return;
    if (!m_wrapper || !m_instance)
        return;
    CWaitCursor wait;
    m_wrapper->DisplayUpdateSymbolInterval(m_instance, ApplyIslandPrefix(m_symbol).toUtf8().constData(),
                                           m_interval.toUtf8().constData(), m_allSessions);
    QString title = m_wrapper->GetTitle(m_instance);
    if (const int at = title.indexOf(QLatin1String("Sales0")); at >= 0)
        title.remove(at + 5, 1);
    // A window titled by its status (a chat room's name) keeps that title through a broadcast.
    SetTitle(m_statusTitle.isEmpty() ? title : m_statusTitle);
}

void CDisplayDoc::OnLinkColorsChanged()
{
    SetProperty(TQ_DISPLAY_INTERVAL_LINK, GetIntervalStatus());
    SetProperty(TQ_DISPLAY_SYMBOL_LINK, GetSymbolStatus());
    UpdateAllViews(nullptr, kDisplayHintLinkState);
}

QString CDisplayDoc::Extension() const
{
    return m_wrapper ? m_wrapper->GetString(m_instance, TQ_DISPLAY_STR_EXTENSION) : QString();
}

QString CDisplayDoc::DefaultStylePath() const
{
    const QString extension = Extension();
    return extension.isEmpty() ? QString() : MakeUserDirPath(QStringLiteral("Default.") + extension);
}

bool CDisplayDoc::LoadDefaultStyle()
{
    const QString path = DefaultStylePath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    const QString symbol = m_symbol, interval = m_interval;
    const int allSessions = m_allSessions;
    m_loadWord = 1;
    const bool ok = LoadStyle(path, true);
    m_loadWord = 0;
    m_symbol = symbol;
    m_interval = interval;
    m_allSessions = allSessions;
    SetProperty(TQ_DISPLAY_SET_MODIFIED, 0);
    return ok;
}

bool CDisplayDoc::SaveAsDefaultStyle()
{
    const QString path = DefaultStylePath();
    return !path.isEmpty() && SaveStyle(path);
}

namespace {
QString StyleFilter(CDisplayPlugin* w, void* instance)
{
    const QString extension = w->GetString(instance, TQ_DISPLAY_STR_EXTENSION);
    QString name = w->GetString(instance, TQ_DISPLAY_STR_FILTER);
    if (name.isEmpty())
        name = extension;
    // The type's pattern, which the dialogs list by and the save dialog completes a name with.
    if (!extension.isEmpty() && !name.contains(QLatin1String("*.")))
        name += QStringLiteral(" (*.%1)").arg(extension);
    return name + QStringLiteral(";;All Files (*)");
}
} // namespace

void CDisplayDoc::LoadStyleFromDialog(QWidget* parent)
{
    if (!m_wrapper)
        return;
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Load Style"),
        MakeUserDirPath(QString()), StyleFilter(m_wrapper.get(), m_instance));
    if (!path.isEmpty())
        LoadStyleKeepingPlace(path);
}

bool CDisplayDoc::LoadStyleKeepingPlace(const QString& path)
{
    const QString symbol = m_symbol, interval = m_interval;
    m_loadWord = 1;
    const bool loaded = LoadStyle(path, true);
    m_loadWord = 0;
    m_symbol = symbol;
    m_interval = interval;
    return loaded;
}

bool CDisplayDoc::LoadRecentStyle(int index)
{
    const QStringList recent = RecentStyles();
    return index >= 0 && index < recent.size() && !recent[index].isEmpty() && LoadStyleKeepingPlace(recent[index]);
}

void CDisplayDoc::SaveStyleFromDialog(QWidget* parent)
{
    SaveToFileFromDialog(parent, QStringLiteral("Save Style"), MakeUserDirPath(QString()));
}

void CDisplayDoc::SaveAsFromDialog(QWidget* parent)
{
    // The title up to its first character a file name should not carry, as a file of the
    // plug-in's kind.
    QString name = GetTitle();
    const int cut = int(name.indexOf(QRegularExpression(QStringLiteral("[ #%;/\\\\]"))));
    if (cut >= 0)
        name.truncate(cut);
    if (const QString extension = Extension(); !extension.isEmpty())
        name += QLatin1Char('.') + extension;
    SaveToFileFromDialog(parent, QStringLiteral("Save As"), MakeUserDirPath(name));
}

void CDisplayDoc::SaveToFileFromDialog(QWidget* parent, const QString& title, const QString& start)
{
    if (!m_wrapper)
        return;
    const QString path = GetSaveFileName(parent, title, start, StyleFilter(m_wrapper.get(), m_instance));
    if (path.isEmpty())
        return;
    if (!SaveStyle(path))
        ShowInfoMessage(parent, QStringLiteral("The window could not be saved to %1.").arg(path));
}

const std::vector<CDisplayDoc::Command>& CDisplayDoc::Commands()
{
    static const std::vector<Command> commands = {
        {32864, "Auto Scale", TQ_DISPLAY_AUTO_SCALE, 1, 0},
        {32775, "Logarithmic", TQ_DISPLAY_LOGARITHMIC, 1, 0},
        {32813, "OHLC Chart", TQ_DISPLAY_OHLC_CHART, 0, 1},
        {32815, "Candlestick Chart", TQ_DISPLAY_CANDLE_CHART, 0, 1},
        {32816, "Line Chart", TQ_DISPLAY_LINE_CHART, 0, 1},
        {32834, "Increase Spacing", TQ_DISPLAY_INCREASE_SPACING, 0, 0},
        {32835, "Decrease Spacing", TQ_DISPLAY_DECREASE_SPACING, 0, 0},
        {32840, "Increase Width", TQ_DISPLAY_INCREASE_WIDTH, 0, 0},
        {32841, "Decrease Width", TQ_DISPLAY_DECREASE_WIDTH, 0, 0},
        {32842, "Reset", TQ_DISPLAY_RESET, 0, 0},
    };
    return commands;
}

bool CDisplayDoc::OnCommand(int id)
{
    for (const Command& c : Commands()) {
        if (c.id != id)
            continue;
        if (!m_wrapper || !m_instance)
            return true;
        const int value = c.toggle ? (IsCommandChecked(id) ? 0 : 1) : c.value;
        m_wrapper->DisplaySetProperty(m_instance, c.code, value);
        return true;
    }
    return false;
}

bool CDisplayDoc::IsCommandEnabled(int id)
{
    for (const Command& c : Commands())
        if (c.id == id) {
            if (!m_wrapper || !m_instance)
                return false;
            if (id == 32864 && m_wrapper->DisplayIsModified(m_instance))
                SetModifiedFlag(true);
            return m_wrapper->DisplayUiEnabled(m_instance, c.code) != 0;
        }
    return false;
}

bool CDisplayDoc::IsCommandChecked(int id)
{
    for (const Command& c : Commands())
        if (c.id == id)
            return IsCommandEnabled(id) && m_wrapper->DisplayUiChecked(m_instance, c.code) != 0;
    return false;
}

CDisplayFrame::CDisplayFrame(CBaseDoc* doc, QWidget* parent) : CBaseFrame(doc, parent)
{
    auto* display = static_cast<CDisplayDoc*>(doc);
    QMenu* menu = systemMenu();
    if (!menu)
        return;
    menu->addSeparator();
    for (const CDisplayDoc::Command& c : CDisplayDoc::Commands()) {
        QAction* a = menu->addAction(QString::fromLatin1(c.text));
        a->setObjectName(QString::number(c.id));
        a->setCheckable(c.toggle != 0);
        const int id = c.id;
        connect(a, &QAction::triggered, display, [display, id] {
            const CUserCommand command(display);
            display->OnCommand(id);
        });
    }
    // A plug-in that names the window its properties belong to opens them from the frame too.
    QAction* properties = menu->addAction(QStringLiteral("Properties..."));
    connect(properties, &QAction::triggered, display, [display, this] {
        const CUserCommand command(display);
        display->OpenProperties(this);
    });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Load Default Style")), &QAction::triggered, display,
            [display] {
                const CUserCommand command(display);
                display->LoadDefaultStyle();
            });
    connect(menu->addAction(QStringLiteral("Set as Default Style")), &QAction::triggered, display,
            [display] { display->SaveAsDefaultStyle(); });
    connect(menu->addAction(QStringLiteral("Load Style...")), &QAction::triggered, display,
            [display, this] {
                const CUserCommand command(display);
                display->LoadStyleFromDialog(this);
            });
    connect(menu->addAction(QStringLiteral("Save Style...")), &QAction::triggered, display,
            [display, this] { display->SaveStyleFromDialog(this); });
    connect(menu->addAction(QStringLiteral("Save &As...")), &QAction::triggered, display,
            [display, this] { display->SaveAsFromDialog(this); });
    // The recent styles (8700-8750) follow, listed afresh at every opening.
    QAction* recentMark = menu->addSeparator();
    connect(menu, &QMenu::aboutToShow, display, [display, menu, recentMark] {
        for (QAction* a : menu->actions())
            if (a->property("recentStyle").isValid())
                delete a;
        const QStringList recent = display->RecentStyles();
        const QList<QAction*> actions = menu->actions();
        QAction* before = actions.value(int(actions.indexOf(recentMark)) + 1);
        for (int i = 0; i < recent.size() && i <= ID_RECENT_STYLE_LAST - ID_RECENT_STYLE_FIRST; ++i) {
            auto* a = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(recent[i]), menu);
            a->setProperty("recentStyle", ID_RECENT_STYLE_FIRST + i);
            menu->insertAction(before, a);
            connect(a, &QAction::triggered, display, [display, i] {
                const CUserCommand command(display);
                display->LoadRecentStyle(i);
            });
        }
    });
    menu->addSeparator();
    for (auto [text, id] : {std::pair{"&Export as Image..", int(ID_EXPORT_IMAGE)},
                            {"Publish to Web as Image...", int(ID_PUBLISH_IMAGE)}, {"&Print...", int(ID_FILE_PRINT)}}) {
        const int command = id;
        QAction* a = menu->addAction(QString::fromLatin1(text));
        // The id only, not the name the plug-in's commands are greyed by: the frame answers these.
        a->setProperty(kCommandIdProperty, command);
        connect(a, &QAction::triggered, this, [this, command] { OnCmdMsg(command, nullptr); });
    }
    connect(menu, &QMenu::aboutToShow, display, [display, menu, properties] {
        properties->setVisible(display->HasInstanceProperties());
        for (QAction* a : menu->actions()) {
            bool ok = false;
            const int id = a->objectName().toInt(&ok);
            if (!ok)
                continue;
            a->setEnabled(display->IsCommandEnabled(id));
            a->setChecked(display->IsCommandChecked(id));
        }
    });
}

void CDisplayFrame::changeEvent(QEvent* event)
{
    CBaseFrame::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange)
        ShowWholeTitle();
}

void CDisplayFrame::showEvent(QShowEvent* event)
{
    CBaseFrame::showEvent(event);
    // A window read from a workspace keeps the width it was saved with.
    if (PlacesItself())
        ShowWholeTitle();
}

bool CDisplayFrame::OnCmdMsg(int id, CCmdUI* ui)
{
    auto* display = qobject_cast<CDisplayDoc*>(GetDocument());
    if (!display)
        return false;
    if (HandleTitleBarCommand(display, this, id, ui)) {
        // The plug-in draws its own title and link buttons while the caption is hidden.
        if (!ui)
            display->SetProperty(TQ_DISPLAY_CAPTION_HIDDEN, display->IsTitleHidden() ? 1 : 0);
        return true;
    }
    if (id != ID_FILE_PRINT && id != ID_EXPORT_IMAGE && id != ID_PUBLISH_IMAGE)
        return false;
    if (ui)
        return true;
    const QString shortName = display->Wrapper() && display->Instance()
        ? display->Wrapper()->GetString(display->Instance(), TQ_DISPLAY_STR_SHORT_NAME) : display->GetTitle();
    switch (id) {
    case ID_EXPORT_IMAGE:
        ExportWindowImage(this, QStringLiteral("Export ") + shortName, display->IsTitleHidden(), false);
        break;
    case ID_PUBLISH_IMAGE:
        PublishWindowImage(this, QStringLiteral("Publish ") + shortName, display->IsTitleHidden(), false);
        break;
    default:
        RunPrintCommand(ID_FILE_PRINT, this,
                        [this, display](QPagedPaintDevice& device) { PrintDisplay(device, display, this); });
        break;
    }
    return true;
}

void PrintDisplay(QPagedPaintDevice& device, CDisplayDoc* display, QWidget* window)
{
    // A plug-in that prints itself draws below the heading; the others are printed as they show.
    CDisplayPlugin* w = display->Wrapper();
    std::function<void(QPainter&, const QRect&)> draw;
    if (w && w->DisplayPrint && display->Instance())
        draw = [w, display](QPainter& painter, const QRect& area) {
            painter.save();
            painter.translate(area.topLeft());
            w->DisplayPrint(display->Instance(), &painter);
            painter.restore();
        };
    PrintWindowPage(device, window, display->GetTitle(), draw);
}

bool CDisplayDoc::HasInstanceProperties() const
{
    return m_wrapper && m_instance && m_wrapper->DisplayInstanceProperties;
}

bool CDisplayDoc::OpenProperties(QWidget* parent)
{
    if (!HasInstanceProperties() || !m_wrapper->DisplayInstanceProperties(parent, m_instance))
        return false;
    SetModifiedFlag(true);
    return true;
}

QString CDisplayDoc::GetHelpUrl() const
{
    return m_wrapper && m_instance ? m_wrapper->GetHelpUrl(m_instance) : QString();
}

int CDisplayDoc::HasPluginHelp() { return GetHelpUrl().isEmpty() ? 0 : 1; }

void CDisplayDoc::ShowPluginHelpMenu(CBaseFrame* frame, int x, int y)
{
    constexpr int kPluginHelpCommand = 8601;   // the first of the plug-in help commands
    const QString url = GetHelpUrl();
    if (!m_wrapper || url.isEmpty())
        return;
    // One item, named by the plug-in; its address opens as every plug-in's help does.
    QMenu menu(frame);
    QAction* help = menu.addAction(m_wrapper->GetDesc());
    help->setData(kPluginHelpCommand);
    SetColorMenuActive(true);
    QAction* chosen = menu.exec(QPoint(x, y));
    SetColorMenuActive(false);
    if (chosen == help)
        ShellOpenWebLink(url);
}

void CDisplayDoc::SyncCursorTime(QObject* sendingView, uint32_t time)
{
    for (CBaseFrame* frame : Frames())
        if (frame->widget() == sendingView)
            return;
    SetProperty(TQ_DISPLAY_CURSOR_TIME, intptr_t(time));
}

void CDisplayDoc::CreatePluginWindow(QWidget* parent)
{
    if (!m_wrapper)
        return;
    if (m_instance) {
        // Adopted from the holder by the view.
        if (m_child && parent && m_child->parentWidget() != parent) {
            m_child->setParent(parent);
            m_child->setGeometry(parent->rect());
            m_child->show();
            SizePluginWindow(parent->width(), parent->height());
            m_holder.reset();
        }
        return;
    }
    if (!parent) {
        m_holder = std::make_unique<QWidget>();
        m_holder->resize(400, 300);
        parent = m_holder.get();
    }
    const TqLogFont font = DefaultLogFont();
    void* child = nullptr;
    void* instance = m_wrapper->DisplayCreate(GetPluginHostObject(), parent, &font, &child);
    m_child = static_cast<QWidget*>(child);
    SetInstance(instance);
    if (!instance)
        return;
    SetProperty(TQ_DISPLAY_ALT_BACKGROUND_COLOR, intptr_t(g_AppPreferences.BgBadConn));
    SetProperty(TQ_DISPLAY_ALT_BACKGROUND_ON, g_AppPreferences.DenoteBadConn);
    if (m_wrapper->DisplaySetString)
        m_wrapper->DisplaySetString(instance, TQ_DISPLAY_STR_SCREEN_NAME,
                                    DataServiceAccountName().toUtf8().constData());
    if (const char* icon = m_wrapper->DisplayGetIcon())
        parent->setWindowIcon(QIcon(QString::fromUtf8(icon)));
    if (!parent->rect().isEmpty())
        SizePluginWindow(parent->width(), parent->height());
}

void CDisplayDoc::DestroyPluginWindow()
{
    if (!m_wrapper || !m_instance)
        return;
    void* instance = m_instance;
    SetInstance(nullptr);
    m_child = nullptr;
    m_wrapper->DisplayDestroy(instance);
}

// --- view ------------------------------------------------------------------------------------

CDisplayView::CDisplayView(CDisplayDoc* doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    connect(doc, &CBaseDoc::viewsUpdated, this, &CDisplayView::OnUpdate);
    m_statusTimer = startTimer(1000);
    doc->CreatePluginWindow(this);
}

CDisplayView::~CDisplayView()
{
    if (m_doc)
        m_doc->DestroyPluginWindow();
}

void CDisplayView::OnUpdate(QObject*, qint64 hint, QObject*)
{
    switch (hint) {
    case kDisplayHintCreateWindow: m_doc->CreatePluginWindow(this); break;
    case kDisplayHintRepaint: update(); break;
    case kDisplayHintLinkState:
        update();
        if (CSymbolLinkHub* hub = GetSymbolLinkHub())
            hub->ShowDocumentState(*m_doc, m_doc->Symbol(), m_doc->Interval(), m_doc->AllSessions());
        break;
    default: break;
    }
}

void CDisplayView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_doc)
        return;
    // Only a size change that changes the window's place changes the document: the main window's
    // layout resizing a maximised window leaves what is kept as it was read.
    const bool placeChanged = SizeChangeMovesWindowPlace(this);
    if (CDisplayPlugin* w = m_doc->Wrapper(); w && m_doc->Instance()) {
        if (placeChanged)
            m_doc->SetModifiedFlag(true);
        m_doc->SizePluginWindow(width(), height());
    }
}

void CDisplayView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (m_doc)
        m_doc->SetProperty(TQ_DISPLAY_FOCUS, 1);
}

void CDisplayView::timerEvent(QTimerEvent* event)
{
    if (!m_doc || event->timerId() != m_statusTimer || !m_doc->Wrapper() || !m_doc->Instance())
        return;
    const QString status = m_doc->Wrapper()->GetString(m_doc->Instance(), TQ_DISPLAY_STR_STATUS);
    if (status != m_doc->m_lastStatus)
        m_doc->ShowStatus(status);
}

void CDisplayDoc::ShowStatus(const QString& status)
{
    m_lastStatus = status;
    m_statusTitle = status.isEmpty() ? QStringLiteral("SkellanCast: Not connected to a Room")
                                     : QStringLiteral("SkellanCast: ") + status;
    SetTitle(m_statusTitle);
}

void CDisplayView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_doc)
        return;
    // The plug-in's icon is the frame's.
    // A frame shown without its caption: the plug-in draws its own title and link buttons.
    m_doc->SetProperty(TQ_DISPLAY_CAPTION_HIDDEN, m_doc->IsTitleHidden() ? 1 : 0);
    QWidget* frame = parentWidget();
    if (CDisplayPlugin* w = m_doc->Wrapper(); frame && w)
        if (const char* icon = w->DisplayGetIcon())
            frame->setWindowIcon(QIcon(QString::fromUtf8(icon)));
    // Where a workspace placed the window: its placement text, else its rectangle.
    if (frame && (!m_doc->m_pendingPlacement.isEmpty() || !m_doc->m_pendingRect.isEmpty())) {
        ApplyStoredPlacement(frame, WinRect::fromQRect(m_doc->m_pendingRect), m_doc->m_pendingPlacement.toStdString());
        m_doc->m_pendingPlacement.clear();
        m_doc->m_pendingRect = QRect();
    }
}

void CDisplayView::dragEnterEvent(QDragEnterEvent* event)
{
    AnswerDropAsCopy(event, event->mimeData()->hasText());
}

void CDisplayView::dropEvent(QDropEvent* event)
{
    if (!m_doc || !AnswerDropAsCopy(event, event->mimeData()->hasText()))
        return;
    const QString text = event->mimeData()->text();
    const QString symbol = text.section(QLatin1Char(','), 0, 0).trimmed();
    FollowLinkChange(m_doc, symbol, m_doc->Interval(), m_doc->AllSessions(), 0, 0, 1);
}

void InstallDisplayDocuments()
{
    RegisterDocTypeFactories(
        DocKind::Display, [](CDocTemplate*) -> CBaseDoc* { return new CDisplayDoc; },
        [](CBaseDoc* doc) -> QWidget* { return new CDisplayView(static_cast<CDisplayDoc*>(doc)); },
        [](CBaseDoc* doc) -> CBaseFrame* { return new CDisplayFrame(doc); });
    // A display writes its plug-in's own block inside its section, named by the plug-in's GUID:
    // a window whose closing line is lost reads on past it, to the next window.
    RegisterDocTypeBlocks(DocKind::Display,
                          [](const std::string& opening, const std::string&) { return OpensPluginGuidBlock(opening); });
    PluginHostDisplayOps& ops = GetPluginHostDisplayOps();
    ops.findDisplayDoc = [](void* instance) { return CDisplayDoc::FindByInstance(instance); };
    ops.toggleLink = [](CDisplayDoc* doc, bool symbol) {
        const int group = symbol ? doc->GetSymbolStatus() : doc->GetIntervalStatus();
        const int next = group != kLinkWhite ? kLinkWhite : kLinkBlack;
        if (symbol)
            doc->SetSymbolGroup(next);
        else
            doc->SetIntervalGroup(next);
        doc->SetModifiedFlag(true);
        doc->UpdateAllViews(nullptr, kDisplayHintLinkState);
    };
    // The caption buttons a plug-in draws in its own window when its frame's caption is hidden:
    // interval link, symbol link and (when the plug-in has help) help, right to left along the
    // top, drawn as every caption draws them.
    ops.drawLinkButtons = [](CDisplayDoc* doc, void* painterPtr, const TqRect* client, TqRect* symbol,
                             TqRect* interval, TqRect* help, bool withHelp) {
        for (TqRect* r : {symbol, interval, help})
            if (r)
                *r = TqRect{};
        auto* painter = static_cast<QPainter*>(painterPtr);
        if (!painter || !client)
            return;
        // A band along the top of the window, high enough to stand the buttons 2 pixels below it.
        const QRect caption(client->left, client->top, client->right - client->left, 19);
        const LinkButtonRects drawn = DrawLinkButtons(*painter, caption, doc->GetSymbolStatus(),
                                                      doc->GetIntervalStatus(), withHelp && doc->HasPluginHelp());
        const auto give = [](TqRect* out, const QRect& r) {
            if (out && !r.isEmpty())
                *out = TqRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        };
        give(symbol, drawn.first);
        give(interval, drawn.second);
        give(help, drawn.third);
    };
    ops.showLinkMenu = [](CDisplayDoc* doc, bool symbol, int x, int y) {
        CBaseFrame::PopUpLinkGroupMenu(doc, symbol, QPoint(x, y));
        if (CDisplayDoc::OpenDocuments().contains(doc)) {
            doc->OnLinkColorsChanged();
            doc->UpdateAllViews(nullptr, kDisplayHintRepaint);
        }
    };
    ops.openHelpUrl = [](CDisplayDoc* doc) {
        const QString url = doc->GetHelpUrl();
        if (!url.isEmpty())
            ShellOpenWebLink(url);
    };
}
