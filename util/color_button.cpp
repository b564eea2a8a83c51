#include "util/color_button.h"

#include "util/draw_helpers.h"
#include "util/profile.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>

CColorButton::CColorButton(QWidget* parent) : QToolButton(parent), m_menu(new QMenu(this))
{
    setPopupMode(QToolButton::InstantPopup);
    setMenu(m_menu);
    setMinimumSize(48, 22);
}

void CColorButton::SetPalette(const std::vector<uint32_t>& palette, int columns)
{
    m_palette = palette;
    m_columns = qMax(1, columns);
    RebuildMenu();
}

void CColorButton::SetCustomColors(const std::vector<uint32_t>& colors, const QString& caption)
{
    m_custom = colors;
    m_customCaption = caption;
    RebuildMenu();
}

void CColorButton::SetColor(uint32_t colorRef)
{
    m_color = colorRef;
    m_hasColor = true;
    update();
}

namespace {
// The swatch is the button less 5 pixels on three sides and the 16 of the drop-down arrow.
QRect SwatchRect(const QRect& button) { return button.adjusted(5, 5, -16, -5); }
const QString& NoColorText()
{
    static const QString text = QStringLiteral("none");
    return text;
}
} // namespace

void CColorButton::SetNoColor()
{
    m_color = 0;
    m_hasColor = false;
    // Wide enough that the swatch shows the word whole.
    const int needed = fontMetrics().horizontalAdvance(NoColorText()) + 6 - SwatchRect(QRect(0, 0, 0, 0)).width();
    setMinimumWidth(std::max(minimumWidth(), needed));
    update();
}

void CColorButton::Choose(uint32_t colorRef)
{
    m_menu->hide();
    if (m_hasColor && colorRef == m_color)
        return;
    SetColor(colorRef);
    emit colorChanged(colorRef);
}

void CColorButton::RebuildMenu()
{
    m_menu->clear();
    auto* panel = new QWidget(m_menu);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 4, 4, 4);
    auto addGrid = [&](const std::vector<uint32_t>& colors) {
        auto* grid = new QGridLayout;
        grid->setSpacing(2);
        for (size_t i = 0; i < colors.size(); ++i) {
            auto* swatch = new QPushButton(panel);
            swatch->setFixedSize(16, 16);
            swatch->setObjectName(QStringLiteral("swatch%1").arg(i));
            swatch->setToolTip(ColorFromRef(colors[i]).name());
            swatch->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #808080;")
                                      .arg(ColorFromRef(colors[i]).name()));
            const uint32_t c = colors[i];
            connect(swatch, &QPushButton::clicked, this, [this, c] { Choose(c); });
            grid->addWidget(swatch, int(i) / m_columns, int(i) % m_columns);
        }
        layout->addLayout(grid);
    };
    addGrid(m_palette);
    if (!m_custom.empty()) {
        layout->addWidget(new QLabel(m_customCaption, panel));
        addGrid(m_custom);
    }
    auto* action = new QWidgetAction(m_menu);
    action->setDefaultWidget(panel);
    m_menu->addAction(action);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("More Colors..."), this, [this] {
        const QColor chosen = QColorDialog::getColor(ColorFromRef(m_color), this);
        if (chosen.isValid())
            Choose(RefFromColor(chosen));
    });
}

namespace {
// A disabled button greys what it shows, as the platform greys a disabled control: the colour at
// its own grey level, faded halfway into the button face, so that it reads as "not in force" yet
// a light colour stays light and a dark one dark.
QColor Greyed(const QColor& colour, const QColor& face)
{
    const int grey = qGray(colour.rgb());
    return QColor((grey + face.red()) / 2, (grey + face.green()) / 2, (grey + face.blue()) / 2);
}
} // namespace

void CColorButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    const bool enabled = isEnabled();
    const QColor face = palette().color(QPalette::Disabled, QPalette::Button);
    const QRect swatch = SwatchRect(rect());
    if (m_hasColor) {
        const QColor colour = ColorFromRef(m_color);
        painter.fillRect(swatch, enabled ? colour : Greyed(colour, face));
    } else {
        // The palette's current group follows the button's state: a disabled button letters
        // "none" in the disabled text colour.
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(swatch, Qt::AlignCenter, NoColorText());
    }
    painter.setPen(enabled ? QColor(Qt::darkGray) : Greyed(Qt::darkGray, face));
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

void InitColorButton(CColorButton* button, int64_t initialColor)
{
    if (PaletteColors.empty())
        LoadPaletteList(PaletteColors);
    button->SetPalette(PaletteColors, 10);
    std::vector<uint32_t> custom;
    for (uint32_t c : UserPaletteColors())
        if (std::find(PaletteColors.begin(), PaletteColors.end(), c) == PaletteColors.end())
            custom.push_back(c);
    button->SetCustomColors(custom, QStringLiteral("Custom Colors"));
    button->SetColor(initialColor == -1 ? 0u : uint32_t(initialColor));
}
