#include "host/lii_dialogs.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "util/color_button.h"
#include "util/draw_helpers.h"
#include "util/message_boxes.h"
#include "util/number_range.h"
#include "util/profile_widgets.h"
#include "util/text_record.h"
#include "host/lii_doc.h"

namespace {
constexpr double kMinStep = 0.01;
constexpr double kMaxStep = 5000.0;

QDialogButtonBox* OkCancel(QDialog* dlg)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    QObject::connect(box, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return box;
}

CColorButton* ColourButton(QWidget* parent, int id, int64_t colour)
{
    auto* b = new CColorButton(parent);
    b->setObjectName(QString::number(id));
    InitColorButton(b, colour);
    return b;
}

void SetSwatch(QListWidgetItem* item, uint32_t colour)
{
    item->setData(Qt::UserRole, colour);
    item->setBackground(ColorFromRef(colour));
    item->setText(QString());
    item->setSizeHint(QSize(60, 16));
}
} // namespace

// --- Tracker -----------------------------------------------------------------------------------

CLIITrackerDlg::CLIITrackerDlg(const std::string& id, uint32_t textColor, uint32_t backColor, bool newTracker,
                               QWidget* parent)
    : QDialog(parent), m_id(id), m_textColor(textColor), m_backColor(backColor)
{
    setObjectName(QStringLiteral("1562"));
    setWindowTitle(QStringLiteral("Tracker"));
    auto* group = new QGroupBox(QStringLiteral("Tracker"), this);
    auto* grid = new QGridLayout(group);
    auto* edit = new QLineEdit(QString::fromStdString(id), group);
    edit->setObjectName(QStringLiteral("1000"));
    edit->setReadOnly(true);
    m_fg = ColourButton(group, 1107, textColor);
    m_bg = ColourButton(group, 1082, backColor);
    grid->addWidget(edit, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Text:"), group), 1, 0);
    grid->addWidget(m_fg, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Color:"), group), 2, 0);
    grid->addWidget(m_bg, 2, 1);
    auto* remove = new QPushButton(QStringLiteral("Remove"), this);
    remove->setObjectName(QStringLiteral("1055"));
    remove->setEnabled(!newTracker);
    connect(remove, &QPushButton::clicked, this, [this] { done(kRemoveResult); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(remove);
    layout->addWidget(OkCancel(this));
}

void CLIITrackerDlg::accept()
{
    m_textColor = m_fg->Color();
    m_backColor = m_bg->Color();
    QDialog::accept();
}

// --- Preferences -------------------------------------------------------------------------------

CLIIPrefsDlg::CLIIPrefsDlg(CLIIDoc* doc, QWidget* parent) : QDialog(parent), m_doc(doc), m_font(doc->GetBaseFont())
{
    setObjectName(QStringLiteral("1560"));
    setWindowTitle(QStringLiteral("Preferences"));
    const LIISettings& s = doc->Settings();
    auto* colours = new QGridLayout;
    m_text = ColourButton(this, 1028, s.TextColor);
    m_back = ColourButton(this, 1135, s.BackColor);
    m_empty = ColourButton(this, 1110, s.EmptyColor);
    m_grid = ColourButton(this, 1024, s.GridColor);
    m_change = ColourButton(this, 1111, s.ChangeColor);
    const std::pair<const char*, CColorButton*> rows[] = {{"Text:", m_text}, {"Back:", m_back},
        {"Empty:", m_empty}, {"Grid:", m_grid}, {"Change:", m_change}};
    int r = 0;
    for (const auto& [label, button] : rows) {
        colours->addWidget(new QLabel(QString::fromLatin1(label), this), r, 0);
        colours->addWidget(button, r++, 1);
    }

    auto* levelBox = new QGroupBox(QStringLiteral("Level Colors"), this);
    auto* levelGrid = new QGridLayout(levelBox);
    m_levels = new QListWidget(levelBox);
    m_levels->setObjectName(QStringLiteral("1251"));
    for (uint32_t c : s.LevelColor)
        SetSwatch(new QListWidgetItem(m_levels), c);
    m_levelColour = ColourButton(levelBox, 1029, -1);
    m_levelColour->SetNoColor();
    auto* add = new QPushButton(QStringLiteral("&Add"), levelBox);
    add->setObjectName(QStringLiteral("1252"));
    auto* insert = new QPushButton(QStringLiteral("&Insert"), levelBox);
    insert->setObjectName(QStringLiteral("1215"));
    auto* remove = new QPushButton(QStringLiteral("&Remove"), levelBox);
    remove->setObjectName(QStringLiteral("1055"));
    connect(add, &QPushButton::clicked, this, [this] { AddLevelColour(false); });
    connect(insert, &QPushButton::clicked, this, [this] { AddLevelColour(true); });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem* item = m_levels->currentItem(); item && item->isSelected())
            delete item;
    });
    levelGrid->addWidget(m_levels, 0, 0, 4, 1);
    levelGrid->addWidget(m_levelColour, 0, 1);
    levelGrid->addWidget(add, 1, 1);
    levelGrid->addWidget(insert, 2, 1);
    levelGrid->addWidget(remove, 3, 1);

    auto* stepBox = new QGroupBox(QStringLiteral("Level Increment"), this);
    auto* stepGrid = new QGridLayout(stepBox);
    m_mode = new QButtonGroup(this);
    const char* const modes[] = {"Penny (.01)", "Eights (.125)", "Value", "Percent"};
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(modes[i]), stepBox);
        radio->setObjectName(QString::number(1605 + i));
        m_mode->addButton(radio, i);
        stepGrid->addWidget(radio, i, 0);
    }
    if (QAbstractButton* b = m_mode->button(s.Mode))
        b->setChecked(true);
    m_increment = new QLineEdit(QString::number(s.Increment, 'g', 6), stepBox);
    m_increment->setObjectName(QStringLiteral("1049"));
    m_percent = new QLineEdit(QString::number(s.Percent, 'g', 6), stepBox);
    m_percent->setObjectName(QStringLiteral("1190"));
    stepGrid->addWidget(m_increment, 2, 1);
    stepGrid->addWidget(m_percent, 3, 1);

    auto* rowsBox = new QGroupBox(QStringLiteral("Rows"), this);
    auto* rowsLayout = new QHBoxLayout(rowsBox);
    auto* fontButton = new QPushButton(QStringLiteral("&Font..."), rowsBox);
    fontButton->setObjectName(QStringLiteral("1047"));
    m_sample = new QLabel(QStringLiteral("Sample Text"), rowsBox);
    m_sample->setObjectName(QStringLiteral("1048"));
    connect(fontButton, &QPushButton::clicked, this, [this] { ChooseFont(); });
    rowsLayout->addWidget(fontButton);
    rowsLayout->addWidget(m_sample);
    ShowSample();

    auto* layout = new QGridLayout(this);
    layout->addLayout(colours, 0, 0);
    layout->addWidget(levelBox, 0, 1);
    layout->addWidget(stepBox, 1, 0);
    layout->addWidget(rowsBox, 1, 1);
    layout->addWidget(OkCancel(this), 2, 0, 1, 2);
}

void CLIIPrefsDlg::AddLevelColour(bool insert)
{
    // Until a colour is chosen the button holds none; a level of no colour would mean nothing.
    if (!m_levelColour->HasColor()) {
        ShowMessageBox(this, QStringLiteral("Choose a colour for the level first: the colour button beside the "
                                            "list shows \"none\" until a colour is chosen."),
                       QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    auto* item = new QListWidgetItem;
    SetSwatch(item, m_levelColour->Color());
    QListWidgetItem* selected = m_levels->currentItem();
    if (insert && selected && selected->isSelected())
        m_levels->insertItem(m_levels->row(selected), item);
    else
        m_levels->addItem(item);
}

void CLIIPrefsDlg::ChooseFont()
{
    if (!ChooseLogFont(this, m_font))
        return;
    ShowSample();
}

void CLIIPrefsDlg::ShowSample() { m_sample->setFont(FontFromLogFont(m_font)); }

void CLIIPrefsDlg::accept()
{
    // Both numbers must lie in range whatever the mode.
    for (QLineEdit* edit : {m_increment, m_percent}) {
        bool ok = false;
        const double v = edit->text().trimmed().toDouble(&ok);
        if (!ok || !NumberInRange(v, kMinStep, kMaxStep)) {
            ShowMessageBox(this, QStringLiteral("Please enter a number between 0.01 and 5000."),
                           QMessageBox::Warning, QMessageBox::Ok);
            edit->setFocus();
            edit->selectAll();
            return;
        }
    }
    LIISettings& s = m_doc->MutableSettings();
    s.TextColor = m_text->Color();
    s.EmptyColor = m_empty->Color();
    s.GridColor = m_grid->Color();
    s.ChangeColor = m_change->Color();
    s.BackColor = m_back->Color();
    s.LevelColor.clear();
    for (int i = 0; i < m_levels->count(); ++i)
        s.LevelColor.push_back(m_levels->item(i)->data(Qt::UserRole).toUInt());
    m_doc->SetBaseFont(m_font);
    s.Mode = std::max(0, m_mode->checkedId());
    s.Increment = m_increment->text().trimmed().toDouble();
    s.Percent = m_percent->text().trimmed().toDouble();
    m_doc->SetModifiedFlag();
    QDialog::accept();
}

// --- Unhide ------------------------------------------------------------------------------------

CLIIUnhideDlg::CLIIUnhideDlg(CLIIDoc* doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("368"));
    setWindowTitle(QStringLiteral("Unhide L2 MMID"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1027"));
    for (const std::string& id : doc->HiddenList())
        m_list->addItem(QString::fromStdString(id));
    auto* unhide = new QPushButton(QStringLiteral("&Unhide"), this);
    unhide->setObjectName(QStringLiteral("1364"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    connect(unhide, &QPushButton::clicked, this, [this] { UnhideSelected(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(unhide);
    layout->addWidget(cancel);
}

void CLIIUnhideDlg::UnhideSelected()
{
    QListWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected())
        return;
    m_doc->UnhideMarketMaker(item->text().toStdString());
    delete item;
}
