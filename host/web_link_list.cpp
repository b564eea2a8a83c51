#include "host/web_link_list.h"
#include "util/record_line_report.h"

#include <QBuffer>
#include <QTreeWidgetItem>

#include <QFile>
#include <QSaveFile>
#include <QMenu>
#include <algorithm>
#include <vector>

#include "util/command_ids.h"
#include "util/debug_log.h"
#include "util/home_folder.h"
#include "util/text_record.h"
#include "util/sorted_names.h"

namespace {

QString TrimmedLine(QIODevice& file)
{
    return QString::fromStdString(ReadRecordLine(file)).trimmed();
}

int CountAfterEquals(QIODevice& file)
{
    return std::max(0, RecordAtoi(TextAfterEquals(TrimmedLine(file).toStdString())));
}

// The rest of a folder block after its ">": the name, the links, and the number of sub-folders.
// A null folder reads past them.
int ReadFolderBody(QIODevice& file, CWebLinkFolder* folder)
{
    const QString name = QString::fromStdString(TextAfterEquals(TrimmedLine(file).toStdString()));
    if (folder)
        folder->name = name;
    const int items = CountAfterEquals(file);
    // Counts beyond the lines present read empty entries until the end of the file, and no more.
    for (int i = 0; i < items; ++i) {
        if (file.atEnd())
            break;
        const QString line = TrimmedLine(file);
        if (!folder)
            continue;
        auto link = std::make_unique<CWebLinkEntry>();
        const qsizetype tilde = line.indexOf(QLatin1Char('~'));
        link->title = (tilde < 0 ? line : line.left(tilde)).trimmed();
        link->address = tilde < 0 ? QString() : line.mid(tilde + 1);
        folder->links.push_back(std::move(link));
    }
    return CountAfterEquals(file);
}

struct MenuBuilder {
    int nextId = CWebLinkList::kFirstCommand;
    bool separated = false;

    void Separate(QMenu* menu)
    {
        if (!separated && nextId == CWebLinkList::kFirstCommand) {
            menu->addSeparator();
            separated = true;
        }
    }

    void Fill(QMenu* menu, CWebLinkFolder& folder)
    {
        for (auto& sub : folder.folders) {
            Separate(menu);
            QMenu* popup = menu->addMenu(sub->name);
            Fill(popup, *sub);
        }
        for (auto& link : folder.links) {
            Separate(menu);
            if (nextId > CWebLinkList::kLastCommand) {
                link->commandId = 0;
                continue;
            }
            AddCommand(menu, link->title, nextId);
            link->commandId = nextId++;
        }
    }
};

} // namespace

CWebLinkFolder::CWebLinkFolder()
{
    static quint64 next = 0;   // GUI thread only, as the library is
    m_id = ++next;
}

void CWebLinkFolder::Clear()
{
    links.clear();
    folders.clear();
    keptBlocks.clear();
}

CWebLinkListSignals& WebLinkListSignals()
{
    static CWebLinkListSignals notifier;
    return notifier;
}

CWebLinkFolder* CWebLinkFolder::FindFolder(const QStringList& names)
{
    CWebLinkFolder* folder = this;
    for (const QString& part : names) {
        auto it = std::find_if(folder->folders.begin(), folder->folders.end(),
                               [&part](const auto& f) { return f->name == part; });
        if (it == folder->folders.end())
            return nullptr;
        folder = it->get();
    }
    return folder;
}

CWebLinkFolder* CWebLinkFolder::FindFolderById(quint64 id)
{
    if (id == m_id)
        return this;
    for (auto& sub : folders)
        if (CWebLinkFolder* found = sub->FindFolderById(id))
            return found;
    return nullptr;
}

CWebLinkFolder* CWebLinkFolder::ParentOf(const CWebLinkFolder* folder)
{
    for (auto& sub : folders) {
        if (sub.get() == folder)
            return this;
        if (CWebLinkFolder* found = sub->ParentOf(folder))
            return found;
    }
    return nullptr;
}

bool CWebLinkFolder::RemoveLink(const CWebLinkEntry* link)
{
    const auto it = std::find_if(links.begin(), links.end(), [&](const auto& l) { return l.get() == link; });
    if (it == links.end())
        return false;
    links.erase(it);
    return true;
}

bool CWebLinkFolder::RemoveFolder(const CWebLinkFolder* folder)
{
    for (auto it = folders.begin(); it != folders.end(); ++it) {
        if (it->get() == folder) {
            folders.erase(it);
            return true;
        }
        if ((*it)->RemoveFolder(folder))
            return true;
    }
    return false;
}

const CWebLinkEntry* CWebLinkFolder::FindByCommand(int id) const
{
    if (id == 0)
        return nullptr;
    for (const auto& link : links)
        if (link->commandId == id)
            return link.get();
    for (const auto& sub : folders)
        if (const CWebLinkEntry* found = sub->FindByCommand(id))
            return found;
    return nullptr;
}

QString WebLinkTitle(const QString& typed)
{
    QString title = typed;
    title.remove(QLatin1Char('~'));
    return title.trimmed();
}

void CWebLinkFolder::Write(QIODevice& file, int depth) const
{
    const std::string indent(size_t(depth) * 4, ' ');
    WriteRecordLine(file, "%s>\n", indent);
    WriteRecordLine(file, "%sTitle=%s\n", indent, name);
    WriteRecordLine(file, "%sNumItems=%d\n", indent, int(links.size()));
    for (const auto& link : links) {
        WriteRecordLine(file, "%s%s~%s\n", indent, WebLinkTitle(link->title), link->address);
    }
    WriteRecordLine(file, "%sNumFolders=%d\n", indent, int(folders.size() + keptBlocks.size()));
    for (const auto& sub : folders)
        sub->Write(file, depth + 1);
    // A kept block goes back line by line as the reader takes it, through the one writer.
    for (QByteArray block : keptBlocks) {
        QBuffer lines(&block);
        lines.open(QIODevice::ReadOnly);
        for (std::string line; TryReadRecordLine(lines, line);)
            WriteRecordLine(file, "%s\n", line);
    }
}

bool CWebLinkFolder::Read(QIODevice& file)
{
    if (TrimmedLine(file) != QLatin1String(">"))
        return false;
    // Read without recursion: the file is read at every start, so a damaged or generated one
    // nested thousands deep must neither overflow the stack nor build a tree that the menu, the
    // explorer and the writer would then walk recursively. Blocks below the deepest kept level
    // are read past (their lines consumed) so the folders after them still read.
    struct OpenBlock {
        CWebLinkFolder* folder;   // null while reading past a block that is not kept
        int foldersLeft;
        CWebLinkFolder* keeper = nullptr;   // a block left out: the folder that keeps its text
        qint64 start = 0;
    };
    std::vector<OpenBlock> open;
    open.push_back({this, ReadFolderBody(file, this)});
    bool leftOut = false;
    while (!open.empty()) {
        OpenBlock& top = open.back();
        // Counts beyond the lines present read empty folders until the end of the file, and no more.
        if (top.foldersLeft <= 0 || file.atEnd()) {
            if (top.keeper) {
                // The block is kept as it stood, so that the next save does not drop it.
                const qint64 end = file.pos();
                file.seek(top.start);
                QByteArray block = file.read(end - top.start);
                if (!block.endsWith('\n'))
                    block += '\n';
                top.keeper->keptBlocks.push_back(std::move(block));
            }
            open.pop_back();
            continue;
        }
        --top.foldersLeft;
        CWebLinkFolder* sub = nullptr;
        CWebLinkFolder* keeper = nullptr;
        if (top.folder && open.size() <= size_t(kMaxReadDepth)) {
            top.folder->folders.push_back(std::make_unique<CWebLinkFolder>());
            sub = top.folder->folders.back().get();
        } else if (top.folder) {
            leftOut = true;
            keeper = top.folder;
        }
        const qint64 start = file.pos();
        // A block that does not start with ">" is not read: its folder stays empty.
        if (TrimmedLine(file) != QLatin1String(">")) {
            if (keeper)   // an empty folder, as a kept level reads it, so that the count stays true
                keeper->keptBlocks.push_back(QByteArray(">\nTitle=\nNumItems=0\nNumFolders=0\n"));
            continue;
        }
        const int subFolders = ReadFolderBody(file, sub);
        open.push_back({sub, subFolders, keeper, start});
    }
    if (leftOut)
        DebugLog("WebLinks.inf: folders nested deeper than %d levels were left out\n", kMaxReadDepth);
    return true;
}

CWebLinkList& CWebLinkList::Instance()
{
    static CWebLinkList list;
    return list;
}

QString CWebLinkList::DefaultPath() { return ProgramHomePath(QStringLiteral("WebLinks.inf")); }

void CWebLinkList::Load(const QString& path)
{
    Clear();
    name.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const CRecordLineErrorTeller teller(file);
    if (ReadRecordLine(file) != "[WebLinks]")
        return;
    ReadRecordLine(file);   // Version=1.00
    Read(file);
}

bool CWebLinkList::Save(const QString& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    WriteRecordLine(file, "[WebLinks]\n");
    WriteRecordLine(file, "Version=1.00\n");
    Write(file, 0);
    return file.commit();
}

void CWebLinkList::FillMenu(QMenu* menu)
{
    if (!menu)
        return;
    for (QAction* a : menu->actions()) {
        const int id = CommandIdOf(a);
        if (a->menu() || (id >= kFirstCommand && id <= kLastCommand))
            return;
    }
    MenuBuilder builder;
    builder.Fill(menu, *this);
}

void CWebLinkFolder::FillTree(QTreeWidgetItem* parent) const
{
    for (const auto& folder : folders) {
        auto* item = new CNameSortedTreeItem(parent, {folder->name});
        item->setData(0, kTreeFolderRole, QVariant::fromValue(folder->Id()));
        folder->FillTree(item);
    }
    parent->sortChildren(0, Qt::AscendingOrder);
}

void CWebLinkFolder::FillTreeRoot(QTreeWidgetItem* item) const
{
    // The root item names the library (a whole library, which outlives its trees); every item
    // names its folder by its identity.
    item->setData(0, kTreeRootRole, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    item->setData(0, kTreeFolderRole, QVariant::fromValue(Id()));
    FillTree(item);
}

quint64 CWebLinkFolder::FolderIdOfItem(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kTreeFolderRole).value<quint64>() : 0;
}

CWebLinkFolder* CWebLinkFolder::FolderOfItem(const QTreeWidgetItem* item)
{
    // Items hold no pointer into the library: another explorer may have deleted the folder.
    if (!FolderIdOfItem(item))
        return nullptr;
    const QTreeWidgetItem* top = item;
    while (top && !top->data(0, kTreeRootRole).isValid())
        top = top->parent();
    auto* library = top ? reinterpret_cast<CWebLinkFolder*>(top->data(0, kTreeRootRole).value<quintptr>()) : nullptr;
    return library ? library->FindFolderById(FolderIdOfItem(item)) : nullptr;
}
