#include "color_button.h"

#include "chart_kit.h"
#include "chart_window_base.h"
#include "plugin_text_io.h"

#include "pictures/font_choice.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QEvent>
#include <QSettings>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tqkit {

std::uint32_t FromQColor(const QColor& c)
{
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16);
}

std::vector<std::uint32_t> PaletteColors()
{
    // The program's own profile, read only: the palette the user keeps for every colour choice.
    QSettings profile(QString::fromStdString(PluginSettingsPath("Quindle/TolvaneQuote")), QSettings::IniFormat);
    std::vector<std::uint32_t> colors;
    const int count = profile.value(QStringLiteral("PaletteList/Count"), 0).toInt();
    for (int i = 0; i < count && i < 4096; ++i) {
        const long long c = profile.value(QStringLiteral("PaletteList/Pal%1").arg(i), -1).toLongLong();
        if (c != -1)
            colors.push_back(std::uint32_t(c));
    }
    if (colors.empty())
        colors = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
                  0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    return colors;
}

namespace {

constexpr qlonglong kMoreItem = -1;
constexpr int kPaletteItemHeight = 14;

// A one-pixel frame that inverts what lies under it, so it shows on any colour.
void InvertingFrame(QPainter& p, const QRect& r)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    p.save();
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::white, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

// One item of the list, and the closed box's face: the window colour, then the colour as a
// swatch four pixels in inside an inverting outline, or "More..." one pixel in inside one.
void DrawPaletteItem(QPainter& p, const QRect& r, qlonglong data, const QPalette& palette, bool selected,
                     bool focused)
{
    p.fillRect(r, palette.color(QPalette::Base));
    if (data == kMoreItem) {
        const QRect text = r.adjusted(1, 1, -1, -1);
        p.save();
        p.setPen(palette.color(QPalette::Text));
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("More..."));
        p.restore();
        InvertingFrame(p, text);
    } else {
        p.fillRect(r.adjusted(4, 4, -4, -4), ToQColor(std::uint32_t(data)));
        InvertingFrame(p, r.adjusted(3, 3, -3, -3));
    }
    if (focused) {
        p.save();
        p.setPen(QPen(palette.color(QPalette::Text), 0, Qt::DotLine));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.restore();
    }
    if (selected) {
        p.save();
        p.setPen(QPen(Qt::black, 0));
        p.drawRect(r.adjusted(1, 1, -2, -2));
        p.restore();
    }
}

class PaletteItemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        DrawPaletteItem(*painter, option.rect, index.data(Qt::UserRole).toLongLong(), option.palette,
                        option.state & QStyle::State_Selected, option.state & QStyle::State_HasFocus);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {std::max(option.rect.width(), 40), kPaletteItemHeight};
    }
};

// The box draws its chosen item as the list does.
class PaletteComboBox final : public QComboBox {
public:
    explicit PaletteComboBox(QWidget* parent) : QComboBox(parent)
    {
        setItemDelegate(new PaletteItemDelegate(this));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText.clear();
        option.currentIcon = QIcon();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        if (currentIndex() < 0)
            return;
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        DrawPaletteItem(painter, field, currentData().toLongLong(), palette(), false, hasFocus());
    }
};

} // namespace

void SelectComboColor(QComboBox* combo, std::uint32_t color)
{
    int at = combo->findData(qlonglong(color));
    if (at < 0) {
        at = std::max(0, combo->findData(kMoreItem));
        combo->insertItem(at, QString(), qlonglong(color));
        combo->setItemData(at, ToQColor(color).name(), Qt::ToolTipRole);
    }
    combo->setCurrentIndex(at);
    combo->setProperty("colorIndex", at);
}

std::uint32_t ComboColor(const QComboBox* combo)
{
    const qlonglong c = combo->currentIndex() >= 0 ? combo->currentData().toLongLong() : 0;
    return c == kMoreItem ? 0u : std::uint32_t(c);
}

QComboBox* PaletteCombo(QWidget* parent, int id)
{
    auto* combo = new PaletteComboBox(parent);
    combo->setObjectName(QString::number(id));
    for (std::uint32_t c : PaletteColors()) {
        combo->addItem(QString(), qlonglong(c));
        combo->setItemData(combo->count() - 1, ToQColor(c).name(), Qt::ToolTipRole);
    }
    combo->addItem(QStringLiteral("More..."), kMoreItem);
    // The first colour stands selected, so a caller that gives no colour still reads one.
    combo->setCurrentIndex(0);
    combo->setProperty("colorIndex", 0);
    QObject::connect(combo, &QComboBox::activated, combo, [combo](int index) {
        if (combo->itemData(index).toLongLong() != kMoreItem) {
            combo->setProperty("colorIndex", index);
            return;
        }
        // "More...": the colour dialog, starting from the colour selected before it.
        const int before = combo->property("colorIndex").toInt();
        const QColor start = before >= 0 ? ToQColor(std::uint32_t(combo->itemData(before).toLongLong())) : QColor(Qt::black);
        const QColor chosen = QColorDialog::getColor(start, combo->parentWidget());
        if (chosen.isValid())
            SelectComboColor(combo, FromQColor(chosen));
        else
            combo->setCurrentIndex(before);
    });
    return combo;
}

QComboBox* ColorCombo(QWidget* parent, std::uint32_t* value, int id)
{
    QComboBox* combo = PaletteCombo(parent, id);
    SelectComboColor(combo, *value);
    // After the palette combo's own handling of "More...".
    QObject::connect(combo, &QComboBox::activated, combo, [combo, value] {
        if (combo->currentIndex() >= 0)
            *value = ComboColor(combo);
    });
    return combo;
}

QCheckBox* CheckRow(QFormLayout* form, QWidget* parent, const char* text, bool value, int id)
{
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setObjectName(QString::number(id));
    box->setChecked(value);
    form->addRow(box);
    return box;
}

QFont FontOfLogFont(const TqLogFont& f)
{
    QFont font(QString::fromUtf8(f.faceName));
    if (f.height != 0)
        font.setPixelSize(std::abs(f.height));
    // 0 leaves the face's normal weight; any other is the weight itself (400 normal, 700 bold).
    if (f.weight > 0)
        font.setWeight(QFont::Weight(std::clamp(int(f.weight), 1, 1000)));
    font.setItalic(f.italic != 0);
    font.setUnderline(f.underline != 0);
    font.setStrikeOut(f.strikeOut != 0);
    return font;
}

void StoreChosenFont(TqLogFont& font, const QFont& chosen)
{
    // A character height in pixels, on a screen of 96 dots per inch when the font gives points.
    font.height = -(chosen.pixelSize() > 0 ? chosen.pixelSize() : int(chosen.pointSizeF() * 96 / 72));
    font.weight = chosen.weight();
    font.italic = chosen.italic();
    font.underline = chosen.underline();
    font.strikeOut = chosen.strikeOut();
    qstrncpy(font.faceName, chosen.family().toUtf8().constData(), sizeof font.faceName);
}

bool ChooseLogFont(QWidget* parent, TqLogFont& font, QFontDialog::FontDialogOptions options)
{
    const tqfont::FontChoice choice = tqfont::ChooseShownFont(parent, FontOfLogFont(font), QString(), options);
    if (!choice.accepted)
        return false;
    if (!choice.changed)
        return true;
    char face[sizeof font.faceName];
    std::memcpy(face, font.faceName, sizeof face);
    StoreChosenFont(font, choice.chosen);
    if (!choice.otherFace)
        std::memcpy(font.faceName, face, sizeof face);
    return true;
}

QLabel* FontSampleRow(QFormLayout* form, QWidget* parent, TqLogFont& font, const QString& buttonText, int buttonId,
                      int sampleId)
{
    auto* sample = new QLabel(QStringLiteral("Sample"), parent);
    sample->setObjectName(QString::number(sampleId));
    sample->setFont(chartwnd::FontFrom(font));
    auto* button = new QPushButton(buttonText, parent);
    button->setObjectName(QString::number(buttonId));
    QObject::connect(button, &QPushButton::clicked, parent, [parent, sample, &font] {
        if (ChooseLogFont(parent, font))
            sample->setFont(chartwnd::FontFrom(font));
    });
    form->addRow(sample, button);
    return sample;
}

} // namespace tqkit
