#include "host/notepad_view.h"

#include "pictures/font_choice.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "framework/base_frame.h"
#include "framework/main_frame_interface.h"
#include "framework/window_menu_items.h"
#include "framework/shell_hooks.h"
#include "util/color_math.h"
#include "util/draw_helpers.h"
#include "util/print_job.h"
#include "util/profile_widgets.h"
#include "host/notepad_doc.h"
#include "host/notepad_format_bar.h"
#include "host/window_print.h"

namespace {

struct NamedColor {
    const char* name;
    uint32_t ref;
};
// The stock palette's named colours, in menu order.
constexpr NamedColor kColors[16] = {
    {"Black", MakeColorRef(0, 0, 0)},       {"Maroon", MakeColorRef(128, 0, 0)},
    {"Green", MakeColorRef(0, 128, 0)},     {"Olive", MakeColorRef(128, 128, 0)},
    {"Navy", MakeColorRef(0, 0, 128)},      {"Purple", MakeColorRef(128, 0, 128)},
    {"Teal", MakeColorRef(0, 128, 128)},    {"Gray", MakeColorRef(128, 128, 128)},
    {"Silver", MakeColorRef(192, 192, 192)}, {"Red", MakeColorRef(255, 0, 0)},
    {"Lime", MakeColorRef(0, 255, 0)},      {"Yellow", MakeColorRef(255, 255, 0)},
    {"Blue", MakeColorRef(0, 0, 255)},      {"Fuchsia", MakeColorRef(255, 0, 255)},
    {"Aqua", MakeColorRef(0, 255, 255)},    {"White", MakeColorRef(255, 255, 255)},
};

// The editor with the rich-edit control's formatting margin (15 pixels left, 5 top). The margins
// are part of the control: they show its background, the note's colour once one is chosen, and
// the left one is the selection bar, where a click selects the line beside it.
class NotepadEdit : public QTextEdit {
public:
    explicit NotepadEdit(QWidget* parent) : QTextEdit(parent)
    {
        setViewportMargins(15, 5, 0, 0);
        setBackgroundRole(QPalette::Base);
        setAutoFillBackground(true);
    }

protected:
    bool event(QEvent* event) override
    {
        // Presses outside the text area reach the control itself, not its viewport.
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QRect text = viewport()->geometry();
            const QPoint at = mouse->position().toPoint();
            if (mouse->button() == Qt::LeftButton && at.x() < text.left()) {
                // Left of every line's start, so the hit is the start of the line at that height.
                const int y = std::clamp(at.y() - text.top(), 0, std::max(0, text.height() - 1));
                QTextCursor line = cursorForPosition(QPoint(0, y));
                line.select(QTextCursor::LineUnderCursor);
                setTextCursor(line);
                event->accept();
                return true;
            }
        }
        return QTextEdit::event(event);
    }
};

CWordPadView::PropertiesPrompt& Prompt()
{
    static CWordPadView::PropertiesPrompt prompt;
    return prompt;
}

} // namespace

// --- colour menu -----------------------------------------------------------------------------

namespace {

// The colour menu's entries are drawn by the menu itself: a swatch from 5 to 45 pixels, 2 pixels
// in from the entry's top and bottom, and the name 50 pixels in; an entry is its name's width
// plus 50 wide and its name's height high.
class ColorMenuStyle final : public QProxyStyle {
public:
    explicit ColorMenuStyle(QMenu* menu) : QProxyStyle(), m_menu(menu) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item || item->menuItemType != QStyleOptionMenuItem::Normal) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const bool selected = item->state & State_Selected;
        const QRect r = item->rect;
        painter->save();
        painter->fillRect(r, item->palette.brush(selected ? QPalette::Highlight : QPalette::Window));
        const QRect swatch(r.left() + 5, r.top() + 2, 40, r.height() - 4);
        painter->fillRect(swatch, ColorFromRef(ColorOfName(item->text)));
        // A frame keeps a swatch of the menu's own colour (White on a white menu) in sight.
        painter->setPen(item->palette.color(QPalette::Mid));
        painter->drawRect(swatch.adjusted(0, 0, -1, -1));
        painter->setPen(item->palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(r.adjusted(50, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, item->text);
        painter->restore();
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuItem || !item || item->menuItemType != QStyleOptionMenuItem::Normal)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        const QFontMetrics metrics(item->font);
        return QSize(metrics.horizontalAdvance(item->text) + 50, metrics.height());
    }

private:
    uint32_t ColorOfName(const QString& name) const
    {
        for (QAction* a : m_menu->actions())
            if (a->text() == name)
                return CNotepadColorMenu::ColorOf(a->data().toInt());
        return CNotepadColorMenu::ColorOf(0);
    }

    QMenu* m_menu;
};

} // namespace

CNotepadColorMenu::CNotepadColorMenu(QWidget* parent) : QMenu(parent)
{
    auto* style = new ColorMenuStyle(this);
    style->setParent(this);
    setStyle(style);
    for (int i = 0; i < kCount; ++i) {
        const int id = kFirstId + i;
        QAction* a = addAction(i < 16 ? QString::fromLatin1(kColors[i].name) : QStringLiteral("Automatic"));
        a->setData(id);
    }
}

uint32_t CNotepadColorMenu::ColorOf(int id)
{
    const int i = id - kFirstId;
    if (i >= 0 && i < 16)
        return kColors[i].ref;
    return RefFromColor(QApplication::palette().color(QPalette::WindowText));
}

// --- properties ------------------------------------------------------------------------------

CNotepadPropertiesDlg::CNotepadPropertiesDlg(const QString& title, QWidget* parent)
    : QDialog(parent), m_title(new QLineEdit(title, this))
{
    setWindowTitle(QStringLiteral("Notepad Properties"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Title:"), m_title);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

QString CNotepadPropertiesDlg::Title() const { return m_title->text(); }

// --- view ------------------------------------------------------------------------------------

void CWordPadView::SetPropertiesPrompt(PropertiesPrompt prompt) { Prompt() = std::move(prompt); }

CWordPadView::CWordPadView(CWordPadDoc* doc, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_edit(new NotepadEdit(this))
{
    m_bar = new CNotepadFormatBar(
        [this] {
            // Text typed without any formatting shows in the note's default face and size.
            const QFont def = m_edit->document()->defaultFont();
            const auto withDefaults = [&def](QTextCharFormat f) {
                if (f.fontFamilies().toStringList().isEmpty())
                    f.setFontFamilies(QStringList{def.family()});
                if (f.fontPointSize() <= 0)
                    f.setFontPointSize(def.pointSizeF());
                return f;
            };
            QTextCharFormat f = withDefaults(m_edit->currentCharFormat());
            // A selection of more than one face or size has none to show: that part is left out.
            const QTextCursor selection = m_edit->textCursor();
            bool oneFace = true, oneSize = true;
            for (QTextBlock b = m_edit->document()->findBlock(selection.selectionStart());
                 b.isValid() && b.position() < selection.selectionEnd() && (oneFace || oneSize); b = b.next()) {
                for (auto it = b.begin(); !it.atEnd(); ++it) {
                    const QTextFragment part = it.fragment();
                    if (part.position() + part.length() <= selection.selectionStart()
                        || part.position() >= selection.selectionEnd())
                        continue;
                    const QTextCharFormat g = withDefaults(part.charFormat());
                    oneFace = oneFace && g.fontFamilies() == f.fontFamilies();
                    oneSize = oneSize && g.fontPointSize() == f.fontPointSize();
                }
            }
            if (!oneFace)
                f.clearProperty(QTextFormat::FontFamilies);
            if (!oneSize)
                f.clearProperty(QTextFormat::FontPointSize);
            return f;
        },
                                  [this](const QTextCharFormat& f) { m_edit->mergeCurrentCharFormat(f); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_edit);
    m_edit->setDocument(doc->TextDocument());
    // The note's text was read before its window existed.
    PlaceCaretAfterLoad();
    m_edit->setContextMenuPolicy(Qt::NoContextMenu);
    m_edit->installEventFilter(this);
    m_edit->viewport()->installEventFilter(this);
    setFocusProxy(m_edit);
    if (doc->IsToolbarHidden())
        m_bar->hide();
    ApplyBackground();

    connect(doc, &CBaseDoc::viewsUpdated, this, &CWordPadView::OnUpdate);
    connect(doc, &CWordPadDoc::textReplaced, this, &CWordPadView::PlaceCaretAfterLoad);
    // A document deleted while its window still stands takes its text with it (its children
    // go after this signal): the editor lets go of it first.
    connect(doc, &QObject::destroyed, this, [this] { m_edit->setDocument(new QTextDocument(m_edit)); });
    connect(m_bar, &CNotepadFormatBar::commandTriggered, this, [this](int id) {
        const CUserCommand command(m_doc);
        OnCmdMsg(id, nullptr);
    });
    connect(m_bar, &CNotepadFormatBar::returnToView, this, [this] { m_edit->setFocus(); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!old || !m_bar->isAncestorOf(old) || (now != m_edit && now != m_edit->viewport())
            || QGuiApplication::mouseButtons() == Qt::NoButton)
            return;
        m_clickLeavesBar = true;
        QTimer::singleShot(0, this, [this] { m_clickLeavesBar = false; });
    });
    connect(m_edit, &QTextEdit::currentCharFormatChanged, this, &CWordPadView::SyncButtons);
    connect(m_edit, &QTextEdit::cursorPositionChanged, this, &CWordPadView::SyncButtons);
    SyncButtons();
}

CBaseFrame* CWordPadView::Frame() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = qobject_cast<CBaseFrame*>(w))
            return f;
    return nullptr;
}

void CWordPadView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_layoutDone || !m_doc)
        return;
    m_doc->ReplayPendingLayout();
    // Sizes settle while the window first shows; only later resizes are the user's.
    QTimer::singleShot(0, this, [this] { m_layoutDone = true; });
}

void CWordPadView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The note keeps its window's place: a size change that changes it is the user's change of
    // the note, not the main window's layout resizing a maximised note.
    if (SizeChangeMovesWindowPlace(this) && m_layoutDone && m_doc)
        m_doc->SetModifiedFlag(true);
}

void CWordPadView::OnUpdate(QObject*, qint64 hint, QObject* object)
{
    CBaseFrame* frame = Frame();
    switch (hint) {
    case NotepadHint::GetLayout:
        if (auto* layout = qobject_cast<CNotepadLayoutHint*>(object); layout && frame) {
            layout->rect = StoredWindowRect(frame);
            layout->placement = GetPlacementText(frame);
        }
        break;
    case NotepadHint::SetLayout:
        if (auto* layout = qobject_cast<CNotepadLayoutHint*>(object); layout && frame && !layout->rect.isEmpty()) {
            ApplyStoredPlacement(frame, layout->rect, layout->placement);
        }
        break;
    case NotepadHint::ShowCaption:
    case NotepadHint::HideCaption:
        if (frame)
            frame->ApplyTitleHidden();
        break;
    case NotepadHint::SetText:
        // The document has put the text in; the caret follows its textReplaced, as after any
        // other load.
        break;
    case NotepadHint::BackColor:
        ApplyBackground();
        break;
    default:
        break;
    }
}

void CWordPadView::PlaceCaretAfterLoad()
{
    // A new cursor carries no insertion format of its own, so typing at it takes the format of
    // the text there, as wherever the user puts the caret. The editor's cursor would keep the
    // format it held before the text came (an empty note's: the default face in the automatic
    // colour, unseen on a dark note) until the caret was moved.
    m_edit->setTextCursor(QTextCursor(m_edit->document()));
    SyncButtons();
}

void CWordPadView::ApplyBackground()
{
    if (!m_doc || m_doc->BackgroundColor() == kNotepadNoColor)
        return;
    QPalette p = m_edit->palette();
    p.setColor(QPalette::Base, ColorFromRef(m_doc->BackgroundColor()));
    m_edit->setPalette(p);
}

void CWordPadView::SyncButtons()
{
    const QTextCharFormat f = m_edit->currentCharFormat();
    const Qt::Alignment a = m_edit->alignment() & Qt::AlignHorizontal_Mask;
    const struct {
        int id;
        bool on;
    } states[] = {
        {CNotepadFormatBar::kBold, f.fontWeight() > QFont::Medium},
        {CNotepadFormatBar::kItalic, f.fontItalic()},
        {CNotepadFormatBar::kUnderline, f.fontUnderline()},
        {CNotepadFormatBar::kLeft, a == Qt::AlignLeft || a == Qt::AlignLeading || a == 0},
        {CNotepadFormatBar::kCenter, a == Qt::AlignHCenter},
        {CNotepadFormatBar::kRight, a == Qt::AlignRight || a == Qt::AlignTrailing},
        {CNotepadFormatBar::kBullet, m_edit->textCursor().currentList() != nullptr},
    };
    for (const auto& s : states)
        if (QAction* act = m_bar->Action(s.id))
            act->setChecked(s.on);
    m_bar->SyncToView();
}

void CWordPadView::OpenColorMenu(int mode)
{
    m_colorPickMode = mode;
    CNotepadColorMenu menu(this);
    QPoint at = m_bar->mapToGlobal(m_bar->rect().bottomLeft());
    if (QAction* button = m_bar->Action(mode == 1 ? CNotepadFormatBar::kColor : CNotepadFormatBar::kColorBG))
        if (QWidget* w = m_bar->widgetForAction(button))
            at = w->mapToGlobal(w->rect().bottomLeft());
    if (QAction* chosen = menu.exec(at))
        ApplyColor(chosen->data().toInt(), m_colorPickMode);
}

void CWordPadView::ApplyColor(int id, int mode)
{
    const uint32_t ref = CNotepadColorMenu::ColorOf(id);
    if (mode == 1) {
        QTextCharFormat f;
        f.setForeground(ColorFromRef(ref));
        m_edit->mergeCurrentCharFormat(f);
    } else if (m_doc) {
        m_doc->SetBackgroundColor(ref);
    }
}

void CWordPadView::ToggleBullet()
{
    QTextCursor c = m_edit->textCursor();
    if (QTextList* list = c.currentList()) {
        const QTextBlock first = m_edit->document()->findBlock(c.selectionStart());
        const QTextBlock last = m_edit->document()->findBlock(c.selectionEnd());
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            list->remove(b);
            QTextCursor bc(b);
            QTextBlockFormat bf = b.blockFormat();
            bf.setIndent(0);
            bc.setBlockFormat(bf);
            if (b == last)
                break;
        }
    } else {
        c.createList(QTextListFormat::ListDisc);
    }
    SyncButtons();
}

bool CWordPadView::OnInitMenuPopup(QMenu* menu)
{
    QMdiArea* area = nullptr;
    if (IMainFrame* frame = ShellMainFrame())
        area = frame->MdiArea();
    AddWindowCommandAfter(menu, ID_TITLE_BAR, QStringLiteral("Notepad Toolbar"), ID_NOTEPAD_TOOLBAR, area);
    AddWindowCommandAfter(menu, ID_FILE_PRINT, QStringLiteral("Print Direct"), ID_FILE_PRINT_DIRECT, area);
    return false;
}

QMenu* CWordPadView::CreateContextMenu()
{
    auto* menu = new QMenu(this);
    const struct {
        const char* text;
        int id;
    } items[] = {{"Properites...", ID_PROPERTIES}, {"&Font...", ID_FONT}, {"&Bullet Style", CNotepadFormatBar::kBullet}};
    for (const auto& item : items) {
        QAction* a = menu->addAction(QString::fromLatin1(item.text));
        a->setData(item.id);
        connect(a, &QAction::triggered, this, [this, id = item.id] {
            const CUserCommand command(m_doc);
            OnCmdMsg(id, nullptr);
        });
    }
    return menu;
}

bool CWordPadView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu) {
        auto* e = static_cast<QContextMenuEvent*>(event);
        QMenu* menu = CreateContextMenu();
        menu->exec(e->globalPos());
        delete menu;
        return true;
    }
    // The selection bar's presses come to the editor itself, the text's to its viewport.
    if ((watched == m_edit->viewport() || watched == m_edit) && m_clickLeavesBar
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        if (event->type() == QEvent::MouseButtonRelease)
            m_clickLeavesBar = false;
        return true;
    }
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            QMenu* menu = CreateContextMenu();
            menu->exec(m_edit->viewport()->mapToGlobal(m_edit->cursorRect().bottomLeft()));
            delete menu;
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CWordPadView::PrintTo(QPrinter& printer) const
{
    // The text document starts its own job and drops a failed start silently: a printer that
    // cannot take the job is told before it is tried.
    if (const QString why = PrinterUnavailableReason(printer); !why.isEmpty()) {
        TellNothingPrinted(const_cast<CWordPadView*>(this), why);
        return;
    }
    printer.setDocName(m_doc ? m_doc->GetTitle() : QString());
    m_edit->print(&printer);
}

bool CWordPadView::OnCmdMsg(int id, CCmdUI* ui)
{
    if (!m_doc)
        return false;
    switch (id) {
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT: {
        if (ui)
            return true;
        QPrinter printer;
        if (!ChoosePrinterFor(id, printer, this, PrintDialogChoices{true, false}))
            return true;
        PrintTo(printer);
        return true;
    }
    // The Edit menu and the toolbar act on the note's selection, as the keyboard shortcuts do.
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
        if (ui) {
            const bool selected = m_edit->textCursor().hasSelection();
            ui->Enable(selected && (id == ID_EDIT_COPY || !m_edit->isReadOnly()));
            return true;
        }
        if (id == ID_EDIT_CUT)
            m_edit->cut();
        else
            m_edit->copy();
        return true;
    case ID_EDIT_PASTE:
        if (ui) {
            ui->Enable(!m_edit->isReadOnly() && m_edit->canPaste());
            return true;
        }
        m_edit->paste();
        return true;
    case ID_TITLE_BAR:
        if (ui) {
            ui->SetCheck(!m_doc->IsTitleHidden());
            return true;
        }
        m_doc->SetTitleHidden(!m_doc->IsTitleHidden());
        m_doc->SetModifiedFlag(true);
        OnUpdate(nullptr, m_doc->IsTitleHidden() ? NotepadHint::HideCaption : NotepadHint::ShowCaption, nullptr);
        return true;
    case ID_NOTEPAD_TOOLBAR:
        if (ui) {
            ui->SetCheck(!m_bar->isHidden());
            return true;
        }
        m_bar->setVisible(m_bar->isHidden());
        m_doc->SetToolbarHidden(m_bar->isHidden());
        m_doc->SetModifiedFlag(true);
        return true;
    case ID_PROPERTIES: {
        if (ui)
            return true;
        QString title = m_doc->GetTitle();
        bool ok = false;
        if (Prompt()) {
            ok = Prompt()(this, &title);
        } else {
            CNotepadPropertiesDlg dlg(title, this);
            ok = dlg.exec() == QDialog::Accepted;
            title = dlg.Title();
        }
        if (ok) {
            m_doc->SetTitle(title);
            m_doc->SetModifiedFlag(true);
        }
        return true;
    }
    case ID_FONT: {
        if (ui)
            return true;
        // A face the note names but this machine only substitutes stays in the note unless the
        // user chooses another face.
        const QFont current = m_edit->currentFont();
        const tqfont::FontChoice choice = tqfont::ChooseShownFont(this, current);
        if (choice.accepted)
            m_edit->setCurrentFont(tqfont::ChosenKeepingFace(current, choice));
        return true;
    }
    case CNotepadFormatBar::kBold:
    case CNotepadFormatBar::kItalic:
    case CNotepadFormatBar::kUnderline: {
        if (ui)
            return true;
        const QTextCharFormat cur = m_edit->currentCharFormat();
        QTextCharFormat f;
        if (id == CNotepadFormatBar::kBold)
            f.setFontWeight(cur.fontWeight() > QFont::Medium ? QFont::Normal : QFont::Bold);
        else if (id == CNotepadFormatBar::kItalic)
            f.setFontItalic(!cur.fontItalic());
        else
            f.setFontUnderline(!cur.fontUnderline());
        m_edit->mergeCurrentCharFormat(f);
        SyncButtons();
        return true;
    }
    case CNotepadFormatBar::kLeft:
    case CNotepadFormatBar::kCenter:
    case CNotepadFormatBar::kRight:
        if (ui)
            return true;
        m_edit->setAlignment(id == CNotepadFormatBar::kLeft     ? Qt::AlignLeft
                             : id == CNotepadFormatBar::kCenter ? Qt::AlignHCenter
                                                                : Qt::AlignRight);
        SyncButtons();
        return true;
    case CNotepadFormatBar::kBullet:
        if (!ui)
            ToggleBullet();
        return true;
    case CNotepadFormatBar::kColor:
    case CNotepadFormatBar::kColorBG:
        if (!ui)
            OpenColorMenu(id == CNotepadFormatBar::kColor ? 1 : 0);
        return true;
    default:
        if (id >= CNotepadColorMenu::kFirstId && id < CNotepadColorMenu::kFirstId + CNotepadColorMenu::kCount) {
            if (!ui)
                ApplyColor(id, m_colorPickMode);
            return true;
        }
        return false;
    }
}
