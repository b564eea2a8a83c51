#include "host/link_view.h"
#include "framework/drop_answer.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QUrl>
#include <qdrawutil.h>

#include "framework/base_frame.h"
#include "framework/clipboard_formats.h"
#include "util/draw_helpers.h"
#include "util/profile_widgets.h"
#include "framework/workspace_file.h"
#include "host/index_toc.h"
#include "host/link_doc.h"
#include "host/link_props_dlg.h"
#include "host/pubsub_names.h"

namespace {
CLinkView::PropertiesPrompt& Prompt()
{
    static CLinkView::PropertiesPrompt prompt;
    return prompt;
}
std::function<void(CLinkDoc*)>& Follow()
{
    static std::function<void(CLinkDoc*)> follow;
    return follow;
}
// What a drop on a tile is asked for, first match wins: a dropped file's whole path, else the
// first line of an explorer item's text. Empty when the drop carries neither.
QString DroppedLocation(const QMimeData* data)
{
    if (!data)
        return {};
    const QStringList files = DroppedLocalFiles(data);
    if (!files.isEmpty())
        return files.first();
    for (const char* format : {kClipboardSqExplorer, kClipboardSqLocalExplorer})
        if (data->hasFormat(QString::fromLatin1(format))) {
            const QString text = QString::fromUtf8(data->data(QString::fromLatin1(format)));
            return text.section(QLatin1Char('\n'), 0, 0).trimmed();
        }
    return {};
}
bool HasWorkspaceNames(const QMimeData* data)
{
    return data && (!DroppedLocalFiles(data).isEmpty() || data->hasFormat(QString::fromLatin1(kClipboardSqExplorer))
                    || data->hasFormat(QString::fromLatin1(kClipboardSqLocalExplorer)));
}
} // namespace

void CLinkView::SetPropertiesPrompt(PropertiesPrompt prompt) { Prompt() = std::move(prompt); }
void CLinkView::SetFollowHandler(std::function<void(CLinkDoc*)> handler) { Follow() = std::move(handler); }

CLinkView::CLinkView(CLinkDoc* doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    setAcceptDrops(true);
    setMinimumSize(60, 40);
    connect(doc, &CBaseDoc::viewsUpdated, this, &CLinkView::OnUpdate);
}

CBaseFrame* CLinkView::Frame() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = qobject_cast<CBaseFrame*>(w))
            return f;
    return nullptr;
}

void CLinkView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shown && m_doc) {
        m_shown = true;
        m_doc->ReplayPendingLayout();
    }
}

bool HandleFrameLayoutHint(CBaseFrame* frame, qint64 hint, QObject* object)
{
    switch (hint) {
    case LinkHint::GetLayout:
        if (auto* layout = qobject_cast<CFrameLayoutHint*>(object); layout && frame) {
            layout->rect = StoredWindowRect(frame);
            layout->placement = GetPlacementText(frame);
            layout->normalState = !frame->isMinimized() && !frame->isMaximized();
        }
        return true;
    case LinkHint::SetLayout:
        if (auto* layout = qobject_cast<CFrameLayoutHint*>(object); layout && frame && !layout->rect.isEmpty()) {
            if (layout->sizeOnly)
                frame->resize(layout->rect.width(), layout->rect.height());
            else
                ApplyStoredPlacement(frame, layout->rect, layout->placement);
        }
        return true;
    case LinkHint::ShowCaption:
    case LinkHint::HideCaption:
        if (frame)
            frame->ApplyTitleHidden();
        return true;
    case kHintLinkGroups:
        if (frame)
            frame->update();
        return true;
    default:
        return false;
    }
}

void CLinkView::OnUpdate(QObject*, qint64 hint, QObject* object)
{
    HandleFrameLayoutHint(Frame(), hint, object);
    update();
}

void CLinkView::paintEvent(QPaintEvent*)
{
    if (!m_doc)
        return;
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.button());
    QRect r = rect().adjusted(4, 4, -4, -4);
    qDrawShadePanel(&p, r, pal, !m_up, 2);
    const QString current = CurrentWorkspacePath();
    QColor text = ColorFromRef(m_doc->m_color);
    if (m_doc->m_kind != CLinkDoc::Normal && m_doc->IsDisabledAt(AppIndexToc(), GetRemoteDisplayName(current)))
        text = pal.color(QPalette::Disabled, QPalette::WindowText);
    if (m_doc->m_image != CLinkDoc::kNoImage) {
        p.drawPixmap((r.left() + r.right()) / 2 - 16, r.top() + 8, LinkTilePicture(m_doc->m_image));
        r.setTop(r.top() + 48);
    } else {
        r.setTop(r.top() + 8);
    }
    r.setBottom(r.bottom() - 8);
    QFont font;
    LogFont description = m_doc->m_font;
    CreateFontWithFallback(font, description);
    p.setFont(font);
    p.setPen(text);
    const QString shown = (m_doc->m_authorMode ? QStringLiteral("[AM]: ") : QString()) + m_doc->m_text;
    p.drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, shown);
}

bool HandleTitleBarCommand(CBaseDoc* doc, CBaseFrame* frame, int id, CCmdUI* ui)
{
    if (id != 32876 || !doc)
        return false;
    if (ui) {
        ui->SetCheck(!doc->IsTitleHidden());
        return true;
    }
    doc->SetTitleHidden(!doc->IsTitleHidden());
    doc->SetModifiedFlag(true);
    HandleFrameLayoutHint(frame, doc->IsTitleHidden() ? LinkHint::HideCaption : LinkHint::ShowCaption, nullptr);
    return true;
}

bool CLinkView::OnCmdMsg(int id, CCmdUI* ui) { return HandleTitleBarCommand(m_doc, Frame(), id, ui); }

bool CLinkView::EditProperties()
{
    if (!m_doc)
        return false;
    const CUserCommand command(m_doc);   // OK on what stood already changes nothing
    bool ok = false;
    if (Prompt()) {
        ok = Prompt()(m_doc);
    } else {
        CLinkPropsDlg dlg(m_doc->m_kind, this);
        dlg.m_title = m_doc->m_linkTitle;
        dlg.m_text = m_doc->m_text;
        dlg.m_path = m_doc->m_location;
        dlg.m_authorMode = m_doc->m_authorMode;
        dlg.m_image = m_doc->m_image;
        dlg.m_font = m_doc->m_font;
        dlg.m_color = m_doc->m_color;
        ok = dlg.exec() == QDialog::Accepted;
        if (ok) {
            m_doc->m_linkTitle = dlg.m_title;
            m_doc->m_text = dlg.m_text;
            m_doc->m_location = dlg.m_path;
            m_doc->m_authorMode = dlg.m_authorMode;
            m_doc->m_image = dlg.m_image;
            m_doc->m_font = dlg.m_font;
            m_doc->m_color = dlg.m_color;
        }
    }
    if (ok && m_doc) {
        m_doc->SetModifiedFlag(true);
        m_doc->SetTitle(m_doc->m_linkTitle);
        update();
    }
    return ok;
}

void CLinkView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_doc) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_up = false;
    repaint();
    if (m_doc->m_authorMode) {
        EditProperties();
        EndPressUnlessHeld();
    } else if (!(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
        // The workspace the link opens ends this window, so it opens once this press is handled.
        QueueWorkspaceOpen(m_doc, [doc = m_doc, view = QPointer<CLinkView>(this)] {
            if (Follow())
                Follow()(doc);
            else
                doc->FollowLink();
            if (view)
                view->EndPressUnlessHeld();
        });
    }
}

void CLinkView::EndPress()
{
    if (m_up)
        return;
    m_up = true;
    repaint();
}

// A window the press opened (Link Properties, the error of a workspace that does not open) takes
// the rest of the press, its release included: once the button is no longer held the press has
// ended, though this tile never saw it let go.
void CLinkView::EndPressUnlessHeld()
{
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        EndPress();
}

void CLinkView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        EndPress();
    QWidget::mouseReleaseEvent(event);
}

bool CLinkView::event(QEvent* event)
{
    // The press also ends when the window loses the mouse to another (deactivated, blocked by a
    // modal window) or the tile is hidden: the release will not come here.
    switch (event->type()) {
    case QEvent::WindowDeactivate:
    case QEvent::WindowBlocked:
    case QEvent::Hide:
    case QEvent::UngrabMouse:
        EndPress();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void CLinkView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
        EditProperties();
    QWidget::mouseDoubleClickEvent(event);
}

void CLinkView::dragEnterEvent(QDragEnterEvent* event)
{
    AnswerDropAsCopy(event, HasWorkspaceNames(event->mimeData()));
}

void CLinkView::dragMoveEvent(QDragMoveEvent* event) { AnswerDropAsCopy(event, HasWorkspaceNames(event->mimeData())); }

void CLinkView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!m_doc || !HasWorkspaceNames(data) || !DropOffersCopy(event))
        return;
    const QString location = DroppedLocation(data);
    if (location.isEmpty())
        return;
    m_doc->m_location = location;
    m_doc->SetModifiedFlag(true);
    AnswerDropAsCopy(event);
}
