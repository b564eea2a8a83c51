#include "host/notepad_format_bar.h"

#include <QAbstractItemView>
#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "util/message_boxes.h"
#include "pictures/button_pictures.h"

namespace {
constexpr int kStandardSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
constexpr const char* kNotANumber = "This is not a valid number.";
constexpr const char* kOutOfRange = "The number must be between 1 and 1638.";
} // namespace

int SizeTextToTwips(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i == text.size())
        return -1;
    qsizetype j = i;
    if (j < text.size() && (text[j] == '-' || text[j] == '+'))
        ++j;
    bool digits = false;
    while (j < text.size() && text[j].isDigit()) {
        ++j;
        digits = true;
    }
    if (j < text.size() && text[j] == '.') {
        ++j;
        while (j < text.size() && text[j].isDigit()) {
            ++j;
            digits = true;
        }
    }
    if (!digits)
        return -2;
    for (qsizetype k = j; k < text.size(); ++k)
        if (text[k] != ' ' && text[k] != '\t')
            return -2;
    const double points = text.mid(i, j - i).toDouble();
    if (points < 0)
        return 0;
    // Four characters at most are typed, so the product fits an int.
    return int(std::trunc(std::min(points, 1.0e6) * 20));
}

QString TwipsToSizeText(int twips)
{
    if (twips < 0)
        return {};
    const int halfPoints = (twips + 5) / 10;
    if (halfPoints % 2 == 0)
        return QString::number(halfPoints / 2);
    return QString::number(halfPoints / 2.0, 'f', 1);
}

QString SizeTextError(const QString& text)
{
    const int twips = SizeTextToTwips(text);
    if (twips == -2)
        return QString::fromLatin1(kNotANumber);
    if (twips >= 0 && (twips < 20 || twips > 32760))
        return QString::fromLatin1(kOutOfRange);
    return {};
}

// --- face combo ------------------------------------------------------------------------------

namespace {

// The mark of a scalable face: two overlapping T's, as the font chooser shows such faces.
const QPixmap& ScalableFaceMark()
{
    static const QPixmap mark = [] {
        QPixmap pixmap(CFontNameCombo::kMarkWidth, CFontNameCombo::kMarkHeight);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        auto drawT = [&p](int x, int y, const QColor& colour) {
            p.fillRect(x, y, 9, 2, colour);
            p.fillRect(x + 3, y, 3, 10, colour);
        };
        drawT(1, 1, QColor(128, 128, 128));
        drawT(6, 4, QColor(0, 0, 0));
        return pixmap;
    }();
    return mark;
}

class FaceItemDelegate final : public QStyledItemDelegate {
public:
    explicit FaceItemDelegate(CFontNameCombo* combo) : QStyledItemDelegate(combo), m_combo(combo) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        painter->drawPixmap(option.rect.topLeft(), ScalableFaceMark());
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(m_combo->font());
        painter->drawText(option.rect.adjusted(CFontNameCombo::kTextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.initFrom(m_combo);
            focus.rect = option.rect;
            m_combo->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_combo);
        }
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(m_combo->width(), m_combo->ItemHeight());
    }

private:
    CFontNameCombo* m_combo;
};

} // namespace

CFontNameCombo::CFontNameCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setMaxLength(32);
    setItemDelegate(new FaceItemDelegate(this));
    // The dropped list and the edit above it together are 200 pixels high.
    setMaxVisibleItems(std::max(1, (kDropHeight - sizeHint().height()) / ItemHeight()));
    FillFontList();
}

int CFontNameCombo::ItemHeight() const { return std::max(int(kMarkHeight), fontMetrics().height()); }

void CFontNameCombo::FillFontList()
{
    const QString shown = currentText();
    clear();
    QStringList faces;
    for (const QString& family : QFontDatabase::families()) {
        // Bitmap-only faces are left out, as are vertical ('@') variants.
        if (!QFontDatabase::isScalable(family) || family.startsWith(QLatin1Char('@')) || faces.contains(family))
            continue;
        faces << family;
    }
    addItems(faces);
    MatchFont(shown);
}

void CFontNameCombo::MatchFont(const QString& face)
{
    if (face.isEmpty()) {
        setCurrentIndex(-1);
        setEditText(QString());
        return;
    }
    int index = findText(face, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        index = findText(face, Qt::MatchFixedString);
    if (index >= 0) {
        if (currentIndex() != index)
            setCurrentIndex(index);
    } else {
        setCurrentIndex(-1);
        setEditText(face);
    }
}

// --- size combo ------------------------------------------------------------------------------

CFontSizeCombo::CFontSizeCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setMaxLength(4);
    for (int size : kStandardSizes)
        addItem(QString::number(size));
}

void CFontSizeCombo::SetTwipSize(int twips)
{
    m_twipsLast = twips;
    const QString text = TwipsToSizeText(twips);
    const int index = text.isEmpty() ? -1 : findText(text);
    if (index >= 0) {
        setCurrentIndex(index);
    } else {
        setCurrentIndex(-1);
        setEditText(text);
    }
}

void CFontSizeCombo::showPopup()
{
    const QString text = currentText();
    if (const QString error = SizeTextError(text); !error.isEmpty()) {
        // Put back first: the message takes the focus, and what leaves the combo is taken.
        SetTwipSize(m_twipsLast);
        ShowInfoMessage(this, error);
    } else if (const int twips = SizeTextToTwips(text); twips >= 0) {
        // Still the user's size: leaving the combo takes it.
        const bool typed = lineEdit()->isModified();
        SetTwipSize(twips);
        lineEdit()->setModified(typed);
    }
    QComboBox::showPopup();
}

// --- the bar ---------------------------------------------------------------------------------

CNotepadFormatBar::CNotepadFormatBar(GetFormat get, SetFormat set, QWidget* parent)
    : QToolBar(QStringLiteral("Formatting"), parent), m_get(std::move(get)), m_set(std::move(set)),
      m_face(new CFontNameCombo(this)), m_size(new CFontSizeCombo(this))
{
    setObjectName(QStringLiteral("NotepadFormatBar"));
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);   // pictures only; the texts are the tool tips
    // The two combos are as wide as the bar's own font makes 48 and 10 average characters, so
    // every face name and any four-character size show whole.
    const int average = fontMetrics().averageCharWidth();
    m_face->setFixedWidth(48 * average);
    m_size->setFixedWidth(10 * average);
    addWidget(m_face);
    addWidget(m_size);
    struct Button {
        int id;
        const char* text;
        bool checkable;
        ImageButtonBitmap picture;
    };
    static const Button kButtons[] = {
        {kBold, "Bold", true, kPictureBold},
        {kItalic, "Italic", true, kPictureItalic},
        {kUnderline, "Underline", true, kPictureUnderline},
        {kColor, "Color", false, kPictureTextColor},
        {kColorBG, "ColorBG", false, kPictureBackColor},
        {0, nullptr, false, kPictureBold},
        {kLeft, "Left", true, kPictureAlignLeft},
        {kCenter, "Center", true, kPictureAlignCenter},
        {kRight, "Right", true, kPictureAlignRight},
        {0, nullptr, false, kPictureBold},
        {kBullet, "&Bullet Style", true, kPictureBullets},
    };
    for (const Button& b : kButtons) {
        if (!b.text) {
            addSeparator();
            continue;
        }
        QAction* a = addAction(ButtonPictureIcon(b.picture), QString::fromLatin1(b.text));
        a->setData(b.id);
        a->setCheckable(b.checkable);
        a->setToolTip(QString::fromLatin1(b.text).remove(QLatin1Char('&')));
        // The bar's buttons are 23 x 22 around their 16 x 16 pictures.
        widgetForAction(a)->setFixedSize(kButtonWidth, kButtonHeight);
        connect(a, &QAction::triggered, this, [this, id = b.id] { emit commandTriggered(id); });
    }
    m_face->installEventFilter(this);
    m_size->installEventFilter(this);
    m_face->lineEdit()->installEventFilter(this);
    m_size->lineEdit()->installEventFilter(this);
    connect(m_face, &QComboBox::activated, this, [this] {
        CommitFace();
        emit returnToView();
    });
    connect(m_size, &QComboBox::activated, this, [this] {
        CommitSize();
        emit returnToView();
    });
}

QAction* CNotepadFormatBar::Action(int id) const
{
    for (QAction* a : actions())
        if (a->data().toInt() == id)
            return a;
    return nullptr;
}

void CNotepadFormatBar::SyncToView()
{
    if (m_face->hasFocus() || m_size->hasFocus())
        return;
    ShowViewFormat();
}

void CNotepadFormatBar::ShowViewFormat()
{
    if (!m_get)
        return;
    const QTextCharFormat f = m_get();
    const QStringList families = f.fontFamilies().toStringList();
    m_face->MatchFont(families.value(0));
    m_size->SetTwipSize(f.fontPointSize() > 0 ? int(std::lround(f.fontPointSize() * 20)) : -1);
}

void CNotepadFormatBar::CommitFace()
{
    QString text = m_face->currentText().trimmed();
    // Typed text is the listed face it names, in any letters, or else the first listed face
    // that begins with it: the note keeps the list's name, never the letters as typed.
    if (!text.isEmpty()) {
        int index = m_face->findText(text, Qt::MatchFixedString);
        if (index < 0)
            index = m_face->findText(text, Qt::MatchStartsWith);
        if (index >= 0)
            text = m_face->itemText(index);
        m_face->MatchFont(text);
    }
    if (text.isEmpty() || !m_set)
        return;
    QTextCharFormat f;
    f.setFontFamilies(QStringList{text.left(31)});
    m_set(f);
}

void CNotepadFormatBar::CommitSize()
{
    const QString text = m_size->currentText();
    const QString error = SizeTextError(text);
    if (!error.isEmpty()) {
        ShowInfoMessage(this, error);
        m_size->SetTwipSize(m_size->LastTwips());
        return;
    }
    const int twips = SizeTextToTwips(text);
    if (twips < 0 || !m_set)
        return;
    QTextCharFormat f;
    f.setFontPointSize(twips / 20.0);
    m_set(f);
    m_size->SetTwipSize(twips);
}

bool CNotepadFormatBar::eventFilter(QObject* watched, QEvent* event)
{
    QComboBox* combo = watched == m_face || watched == m_face->lineEdit() ? static_cast<QComboBox*>(m_face)
                       : watched == m_size || watched == m_size->lineEdit() ? static_cast<QComboBox*>(m_size)
                                                                             : nullptr;
    if (!combo)
        return QToolBar::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut && watched == combo) {
        // An editable combo holds the focus itself; its line edit only hears of it by a direct
        // call. Its own list and another window taking the activation do not leave it: the
        // focus comes back to it. Only what the user typed is taken: passing through a combo
        // leaves the note as it was.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason
            && combo->lineEdit()->isModified()) {
            if (combo == m_face)
                CommitFace();
            else
                CommitSize();
            combo->lineEdit()->setModified(false);
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (combo == m_face)
                CommitFace();
            else
                CommitSize();
            emit returnToView();
            return true;
        }
        // Tab stays in the bar: it goes to the other combo, the bar's only other tab stop.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            (combo == m_face ? static_cast<QComboBox*>(m_size) : static_cast<QComboBox*>(m_face))
                ->setFocus(key->key() == Qt::Key_Tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            // What was typed is dropped: the combos show the selection's format again before
            // the focus leaves them, so leaving hands back only what the text already has.
            ShowViewFormat();
            emit returnToView();
            return true;
        }
        // The arrows open the list rather than stepping through it, so a look at the list
        // never formats the text.
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)
            && !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) && !combo->view()->isVisible()) {
            combo->showPopup();
            return true;
        }
    }
    return QToolBar::eventFilter(watched, event);
}
