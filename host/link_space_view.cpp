#include "host/link_space_view.h"
#include "framework/drop_answer.h"

#include <QDragEnterEvent>
#include <algorithm>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include "framework/base_frame.h"
#include "framework/clipboard_formats.h"
#include "framework/workspace_file.h"
#include "host/index_toc.h"
#include "host/link_space_doc.h"
#include "host/link_space_props_dlg.h"
#include "host/link_view.h"
#include "host/pubsub_names.h"

namespace {
QString FileNameOf(const QString& line)
{
    return line.mid(std::max(line.lastIndexOf(QLatin1Char('/')), line.lastIndexOf(QLatin1Char('\\'))) + 1);
}
} // namespace

namespace {
constexpr int kNewWidth = 480;
constexpr int kLineMargin = 6;
} // namespace

CLinkSpaceView::CLinkSpaceView(CLinkSpaceDoc* doc, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_strip(new CTabStrip(1, this, 1)),
      m_howToAdd(new QLabel(QString::fromLatin1(kHowToAddText), this))
{
    setAcceptDrops(true);
    setMinimumHeight(20);
    m_strip->SetOwner(this);
    m_howToAdd->setWordWrap(true);
    m_howToAdd->setAlignment(Qt::AlignCenter);
    m_howToAdd->setAttribute(Qt::WA_TransparentForMouseEvents);   // drops go to the view
    connect(m_strip, &CTabStrip::itemsChanged, this, &CLinkSpaceView::LayOut);
    connect(doc, &CBaseDoc::viewsUpdated, this, &CLinkSpaceView::OnUpdate);
    LayOut();
}

int CLinkSpaceView::StripHeight() const
{
    return std::max({minimumHeight(), m_strip->minimumHeight(), m_strip->sizeHint().height()});
}

QSize CLinkSpaceView::sizeHint() const
{
    const int strip = StripHeight();
    if (m_strip->Count() > 0)
        return {kNewWidth, strip};
    return {kNewWidth, strip + m_howToAdd->heightForWidth(kNewWidth - 2 * kLineMargin) + 2 * kLineMargin};
}

void CLinkSpaceView::LayOut()
{
    const bool empty = m_strip->Count() == 0;
    m_howToAdd->setVisible(empty);
    if (!empty) {
        m_strip->setGeometry(rect());
        return;
    }
    const int strip = std::min(height(), StripHeight());
    m_strip->setGeometry(0, 0, width(), strip);
    m_howToAdd->setGeometry(kLineMargin, strip, std::max(0, width() - 2 * kLineMargin), std::max(0, height() - strip));
    m_howToAdd->raise();   // over the strip's own painting, never under it
}

CBaseFrame* CLinkSpaceView::Frame() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = qobject_cast<CBaseFrame*>(w))
            return f;
    return nullptr;
}

void CLinkSpaceView::FillTabs()
{
    if (!m_doc)
        return;
    m_strip->RemoveAllItems();
    const QStringList names = m_doc->m_usingToc ? IndexList() : m_doc->m_tabs;
    for (const QString& name : names)
        m_strip->AddItem(name);
}

void CLinkSpaceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown || !m_doc)
        return;
    m_shown = true;
    FillTabs();
    m_doc->ReplayPendingLayout();
}

void CLinkSpaceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

void CLinkSpaceView::OnUpdate(QObject*, qint64 hint, QObject* object)
{
    if (HandleFrameLayoutHint(Frame(), hint, object))
        return;
    if (hint == LinkSpaceHint::GetTabs) {
        if (auto* tabs = qobject_cast<CTabListHint*>(object); tabs && m_shown)
            tabs->names = m_strip->Keys();
    } else if (hint == LinkSpaceHint::ShowTab) {
        if (auto* tab = qobject_cast<CTabNameHint*>(object))
            m_strip->SelectItemByName(tab->name);
    }
}

bool CLinkSpaceView::OnCmdMsg(int id, CCmdUI* ui) { return HandleTitleBarCommand(m_doc, Frame(), id, ui); }

void CLinkSpaceView::SetModifiedFlag()
{
    if (m_doc)
        m_doc->SetModifiedFlag(true);
}

bool CLinkSpaceView::UsesIndexToc() const { return m_doc && m_doc->m_usingToc; }

void CLinkSpaceView::SetUsesIndexToc(bool on)
{
    if (!m_doc)
        return;
    m_doc->m_usingToc = on;
    m_doc->SetModifiedFlag(true);
    if (!on)
        m_doc->m_tabs = m_strip->Keys();
    FillTabs();
}

QStringList CLinkSpaceView::IndexList() const
{
    QStringList files;
    for (const CIndexTocItem& item : AppIndexToc().Items())
        files << item.file;
    return files;
}

void CLinkSpaceView::ShowProperties()
{
    CLinkSpacePropsDlg dlg(m_strip, this);
    if (dlg.exec() == QDialog::Accepted && m_doc)
        m_doc->SetModifiedFlag(true);
}

QString CLinkSpaceView::CurrentIndexEntry() const { return GetRemoteDisplayName(CurrentWorkspacePath()); }

bool CLinkSpaceView::AddDroppedTabs(const QMimeData* data)
{
    if (!data || !m_doc)
        return false;
    QStringList names;
    bool found = false;
    for (const char* format : {kClipboardSqExplorer, kClipboardSqLocalExplorer}) {
        if (!data->hasFormat(QString::fromLatin1(format)))
            continue;
        found = true;
        const bool store = format == kClipboardSqExplorer;
        for (const QString& raw : QString::fromUtf8(data->data(QString::fromLatin1(format))).split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            if (line.isEmpty())
                break;
            names << (store ? GetRemoteDisplayName(FileNameOf(line)) : FileNameOf(line));
        }
        break;
    }
    if (!found) {
        const QStringList files = DroppedLocalFiles(data);
        found = !files.isEmpty();
        for (const QString& file : files)
            names << QFileInfo(file).fileName();
    }
    if (!found)
        return false;
    for (const QString& name : names)
        if (!name.isEmpty())
            m_strip->AddItem(name);
    m_doc->SetModifiedFlag(true);
    return true;
}

void CLinkSpaceView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* d = event->mimeData();
    AnswerDropAsCopy(event, !DroppedLocalFiles(d).isEmpty() || d->hasFormat(QString::fromLatin1(kClipboardSqExplorer))
                                || d->hasFormat(QString::fromLatin1(kClipboardSqLocalExplorer)));
}

// Qt sends moves only after an accepted enter.
void CLinkSpaceView::dragMoveEvent(QDragMoveEvent* event) { AnswerDropAsCopy(event); }

void CLinkSpaceView::dropEvent(QDropEvent* event)
{
    AnswerDropAsCopy(event, DropOffersCopy(event) && AddDroppedTabs(event->mimeData()));
}
