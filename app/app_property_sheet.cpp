#include "app/app_property_sheet.h"

#include "util/property_sheet_buttons.h"

#include "util/app_preferences.h"
#include "util/color_button.h"
#include "util/color_field_wnd.h"
#include "util/color_math.h"
#include "util/draw_helpers.h"
#include "util/list_helpers.h"
#include "util/owner_draw_combo.h"
#include "util/profile.h"
#include "util/profile_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr uint32_t kDefaultPalette[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

constexpr int kPropertyBgBadConn = 16;
constexpr int kPropertyDenoteBadConn = 17;

QCheckBox* Check(QWidget* parent, QLayout* layout, const char* text, int value)
{
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setChecked(value != 0);
    layout->addWidget(box);
    return box;
}

int IntOf(const QLineEdit* edit)
{
    return edit->text().trimmed().toInt();
}

QPushButton* Button(QWidget* parent, QLayout* layout, const char* text)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    layout->addWidget(b);
    return b;
}

// The palette list's items are swatches alone, drawn as a colour picker draws its colours.
class PaletteSwatchDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        DrawColorComboItem(*painter, option.rect, index.data(Qt::UserRole).toUInt(),
                           option.state & QStyle::State_Selected, option.state & QStyle::State_HasFocus);
    }
    // No width of its own: the list lays each swatch across its whole row.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(1, MeasureColorComboItem());
    }
};

} // namespace

int ClampMruFiles(int typed) { return typed < 0 ? 4 : (typed > 10 ? 10 : typed); }
int ClampServerTimeout(int typed) { return typed >= 1 && typed <= 300 ? typed : 10; }
int ClampMarkerSize(int typed, int fallback) { return typed < 1 ? fallback : typed; }

// --- Misc --------------------------------------------------------------------------------------

CAppPropertyPage1::CAppPropertyPage1(QWidget* parent) : QWidget(parent)
{
    const CAppPreferences& p = g_AppPreferences;
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_mruFiles = new QLineEdit(QString::number(p.MruFiles), this);
    form->addRow(QStringLiteral("Recent file list (# Files):"), m_mruFiles);
    // Each item shows its link colour's swatch with its name, as every link-colour picker does.
    m_sisCom = new COwnerDrawCombo(COwnerDrawCombo::Kind::LinkColor, this);
    m_sisReceive = new COwnerDrawCombo(COwnerDrawCombo::Kind::LinkColor, this);
    m_sisSend = new COwnerDrawCombo(COwnerDrawCombo::Kind::LinkColor, this);
    FillLinkColorCombo(m_sisCom, p.SisCom);
    FillLinkColorCombo(m_sisReceive, p.SisReceive);
    FillLinkColorCombo(m_sisSend, p.SisSend);
    form->addRow(QStringLiteral("External Application Symbol Requests (via COM):"), m_sisCom);
    form->addRow(QStringLiteral("VEderoz Symbol Requests (Receive):"), m_sisReceive);
    form->addRow(QStringLiteral("VEderoz Symbol Broadcasts (Send):"), m_sisSend);
    layout->addLayout(form);

    auto* sessions = new QGroupBox(QStringLiteral("Associate All Sessions"), this);
    auto* sessionsLayout = new QHBoxLayout(sessions);
    m_withInterval = new QRadioButton(QStringLiteral("with Interval"), sessions);
    m_withSymbol = new QRadioButton(QStringLiteral("with Symbol"), sessions);
    (p.AllSessions ? m_withSymbol : m_withInterval)->setChecked(true);
    sessionsLayout->addWidget(m_withInterval);
    sessionsLayout->addWidget(m_withSymbol);
    layout->addWidget(sessions);

    auto* fontRow = new QHBoxLayout;
    auto* fontButton = new QPushButton(QStringLiteral("&Font..."), this);
    m_font = p.DefaultFont;
    m_sample = new QLabel(QStringLiteral("Sample Text"), this);
    m_sample->setFont(FontFromLogFont(m_font));
    fontRow->addWidget(new QLabel(QStringLiteral("Default font for new windows"), this));
    fontRow->addWidget(fontButton);
    fontRow->addWidget(m_sample, 1);
    layout->addLayout(fontRow);
    connect(fontButton, &QPushButton::clicked, this, &CAppPropertyPage1::ChooseFont);

    auto* connection = new QGridLayout;
    m_autoReconnect = new QCheckBox(QStringLiteral("Auto Re-Connect to Server"), this);
    m_autoReconnect->setChecked(p.AutoReconnect != 0);
    m_serverTimeout = new QLineEdit(QString::number(p.ServerTimeout), this);
    auto* reconnectAfter = new QLabel(QStringLiteral("Re-establish connection after:"), this);
    auto* reconnectSeconds = new QLabel(QStringLiteral("(seconds)"), this);
    connection->addWidget(m_autoReconnect, 0, 0, 1, 3);
    connection->addWidget(reconnectAfter, 1, 0);
    connection->addWidget(m_serverTimeout, 1, 1);
    connection->addWidget(reconnectSeconds, 1, 2);
    m_bgBadConn = new CColorButton(this);
    InitColorButton(m_bgBadConn, p.BgBadConn);
    m_denoteBadConn = new QCheckBox(QStringLiteral("On"), this);
    m_denoteBadConn->setChecked(p.DenoteBadConn != 0);
    connection->addWidget(new QLabel(QStringLiteral("Background color for bad connection:"), this), 2, 0);
    connection->addWidget(m_bgBadConn, 2, 1);
    connection->addWidget(m_denoteBadConn, 2, 2);
    layout->addLayout(connection);
    // The whole time-out row, its label and unit with the edit, is live only while reconnecting.
    auto followReconnect = [this, reconnectAfter, reconnectSeconds] {
        for (QWidget* control : {static_cast<QWidget*>(reconnectAfter), static_cast<QWidget*>(m_serverTimeout),
                                 static_cast<QWidget*>(reconnectSeconds)})
            control->setEnabled(m_autoReconnect->isChecked());
    };
    followReconnect();
    connect(m_autoReconnect, &QCheckBox::toggled, this, followReconnect);

    auto* checks = new QGridLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    checks->addLayout(left, 0, 0);
    checks->addLayout(right, 0, 1);
    m_autoLogon = Check(this, left, "Auto Logon", p.AutoLogon);
    m_savePassword = Check(this, left, "Save Password", p.SavePassword);
    m_removeTemp = Check(this, left, "Remove Temp folder @ startup", p.RemoveTemp);
    m_confirmWindow = Check(this, left, "Ask Before Closing Windows", p.ConfirmWindowClosing);
    m_confirmWorkspace = Check(this, left, "Ask Before Closing Workspace", p.ConfirmWorkspaceClosing);
    m_confirmColumn = Check(this, right, "Confirm Column Delete", p.ConfirmColDelete);
    m_questionableBad = Check(this, right, "Questionable Connection is Bad", p.QuestionableBad);
    m_hideIsland = Check(this, right, "Hide ISLD (Island) Lock", p.HideIsland);
    m_dontUpdateBar = Check(this, right, "Don't update ExprBar Sym/Intv Colors", p.DontUpdateExprBar);
    m_removeCorpActs = Check(this, right, "Remove CorpActs.inf @ startup", p.RemoveCorpActs);
    layout->addLayout(checks);
}

void CAppPropertyPage1::ChooseFont()
{
    if (!ChooseLogFont(this, m_font))
        return;
    m_sample->setFont(FontFromLogFont(m_font));
    m_sample->setText(QStringLiteral("Sample Text"));
}

void CAppPropertyPage1::OnOK()
{
    CAppPreferences& p = g_AppPreferences;
    p.MruFiles = ClampMruFiles(IntOf(m_mruFiles));
    p.AllSessions = m_withSymbol->isChecked() ? 1 : 0;
    p.AutoReconnect = m_autoReconnect->isChecked() ? 1 : 0;
    if (p.AutoReconnect)
        p.ServerTimeout = ClampServerTimeout(IntOf(m_serverTimeout));
    p.DenoteBadConn = m_denoteBadConn->isChecked() ? 1 : 0;
    p.AutoLogon = m_autoLogon->isChecked() ? 1 : 0;
    p.SavePassword = m_savePassword->isChecked() ? 1 : 0;
    p.RemoveTemp = m_removeTemp->isChecked() ? 1 : 0;
    p.ConfirmWindowClosing = m_confirmWindow->isChecked() ? 1 : 0;
    p.ConfirmWorkspaceClosing = m_confirmWorkspace->isChecked() ? 1 : 0;
    p.ConfirmColDelete = m_confirmColumn->isChecked() ? 1 : 0;
    p.QuestionableBad = m_questionableBad->isChecked() ? 1 : 0;
    p.HideIsland = m_hideIsland->isChecked() ? 1 : 0;
    p.DontUpdateExprBar = m_dontUpdateBar->isChecked() ? 1 : 0;
    p.RemoveCorpActs = m_removeCorpActs->isChecked() ? 1 : 0;
    p.BgBadConn = m_bgBadConn->Color();
    p.SisCom = int(SelectedItemData(m_sisCom, p.SisCom));
    p.SisSend = int(SelectedItemData(m_sisSend, p.SisSend));
    p.SisReceive = int(SelectedItemData(m_sisReceive, p.SisReceive));
    p.DefaultFont = m_font;
    if (auto& broadcast = DisplayPropertyBroadcastHook()) {
        broadcast(kPropertyBgBadConn, p.BgBadConn);
        broadcast(kPropertyDenoteBadConn, uint32_t(p.DenoteBadConn));
    }
    p.Save();
}

// --- Save/Load -----------------------------------------------------------------------------------

CAppPropertyPage2::CAppPropertyPage2(QWidget* parent) : QWidget(parent)
{
    const CAppPreferences& p = g_AppPreferences;
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_enable = new QCheckBox(QStringLiteral("Enable"), this);
    m_enable->setChecked(p.AutoSaveEnabled != 0);
    m_rate = new QLineEdit(QString::number(p.AutoSaveRate), this);
    row->addWidget(m_enable);
    row->addWidget(new QLabel(QStringLiteral("Auto Save Every:"), this));
    row->addWidget(m_rate);
    row->addWidget(new QLabel(QStringLiteral("minute(s)"), this));
    layout->addLayout(row);
    auto* dirRow = new QHBoxLayout;
    m_userDir = new QLineEdit(p.UserDir, this);
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
    dirRow->addWidget(m_userDir, 1);
    dirRow->addWidget(browse);
    layout->addLayout(dirRow);
    layout->addStretch();
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Browse for User Dir"), m_userDir->text());
        if (!folder.isEmpty())
            m_userDir->setText(folder);
    });
}

void CAppPropertyPage2::OnOK()
{
    CAppPreferences& p = g_AppPreferences;
    p.UserDir = m_userDir->text();
    p.AutoSaveEnabled = m_enable->isChecked() ? 1 : 0;
    p.AutoSaveRate = AutoSaveRateOf(m_rate->text());
    p.Save();
}

// --- Publishing ----------------------------------------------------------------------------------

CAppPropertyPage3::CAppPropertyPage3(QWidget* parent) : QWidget(parent)
{
    const CAppPreferences& p = g_AppPreferences;
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Resolution Markers"), this);
    auto* form = new QFormLayout(box);
    m_width = new QLineEdit(QString::number(p.PublishMarkerWidth), box);
    m_height = new QLineEdit(QString::number(p.PublishMarkerHeight), box);
    m_show = new QCheckBox(QStringLiteral("Show Markers"), box);
    m_show->setChecked(p.ShowPublishMarker != 0);
    form->addRow(QStringLiteral("Width:"), m_width);
    form->addRow(QStringLiteral("Height:"), m_height);
    form->addRow(m_show);
    layout->addWidget(box);
    layout->addStretch();
}

void CAppPropertyPage3::OnOK()
{
    CAppPreferences& p = g_AppPreferences;
    p.PublishMarkerWidth = ClampMarkerSize(IntOf(m_width), 1024);
    p.PublishMarkerHeight = ClampMarkerSize(IntOf(m_height), 768);
    p.ShowPublishMarker = m_show->isChecked() ? 1 : 0;
    p.Save();
}

// --- Palette -------------------------------------------------------------------------------------

CAppPropertyPage4::CAppPropertyPage4(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    m_field = new CColorFieldWnd(this);
    m_field->setObjectName(QStringLiteral("Color Picker"));
    m_field->setMinimumSize(290, 300);
    layout->addWidget(m_field);
    auto* column = new QVBoxLayout;
    auto* rgb = new QFormLayout;
    auto* hls = new QFormLayout;
    m_red = new QLineEdit(this);
    m_green = new QLineEdit(this);
    m_blue = new QLineEdit(this);
    m_hue = new QLineEdit(this);
    m_lightness = new QLineEdit(this);
    m_saturation = new QLineEdit(this);
    rgb->addRow(QStringLiteral("Red:"), m_red);
    rgb->addRow(QStringLiteral("Green:"), m_green);
    rgb->addRow(QStringLiteral("Blue:"), m_blue);
    hls->addRow(QStringLiteral("Hue:"), m_hue);
    hls->addRow(QStringLiteral("Lum:"), m_lightness);
    hls->addRow(QStringLiteral("Sat:"), m_saturation);
    column->addLayout(rgb);
    connect(Button(this, column, "Apply &RGB"), &QPushButton::clicked, this, &CAppPropertyPage4::ApplyRgb);
    column->addLayout(hls);
    connect(Button(this, column, "Apply &HSL"), &QPushButton::clicked, this, &CAppPropertyPage4::ApplyHsl);
    layout->addLayout(column);
    auto* listColumn = new QVBoxLayout;
    m_list = new QListWidget(this);
    m_list->setItemDelegate(new PaletteSwatchDelegate(m_list));
    listColumn->addWidget(m_list, 1);
    connect(Button(this, listColumn, "&Add"), &QPushButton::clicked, this, &CAppPropertyPage4::Add);
    connect(Button(this, listColumn, "&Modify"), &QPushButton::clicked, this, &CAppPropertyPage4::Modify);
    connect(Button(this, listColumn, "Remove"), &QPushButton::clicked, this, &CAppPropertyPage4::Remove);
    connect(Button(this, listColumn, "Move &Up"), &QPushButton::clicked, this, &CAppPropertyPage4::MoveUp);
    connect(Button(this, listColumn, "Move &Down"), &QPushButton::clicked, this, &CAppPropertyPage4::MoveDown);
    connect(Button(this, listColumn, "Restore Defaults"), &QPushButton::clicked, this, &CAppPropertyPage4::RestoreDefaults);
    layout->addLayout(listColumn);

    for (uint32_t color : PaletteColors)
        AddItem(color);
    m_field->SetChangeCallback([this](uint32_t color) { OnFieldChanged(color); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (const int row = GetFocusedSelectedItem(m_list); row >= 0)
            SetFieldColor(m_list->item(row)->data(Qt::UserRole).toUInt());
    });
    OnFieldChanged(m_field->CurrentColor());
}

void CAppPropertyPage4::AddItem(uint32_t color, int at)
{
    auto* item = new QListWidgetItem;
    item->setData(Qt::UserRole, color);
    if (at < 0)
        m_list->addItem(item);
    else
        m_list->insertItem(at, item);
}

std::vector<uint32_t> CAppPropertyPage4::Colors() const
{
    std::vector<uint32_t> colors;
    for (int i = 0; i < m_list->count(); ++i)
        colors.push_back(m_list->item(i)->data(Qt::UserRole).toUInt());
    return colors;
}

void CAppPropertyPage4::Store()
{
    PaletteColors = Colors();
    SavePaletteList(PaletteColors);
}

void CAppPropertyPage4::OnFieldChanged(uint32_t color)
{
    m_red->setText(QString::number(RedOf(color)));
    m_green->setText(QString::number(GreenOf(color)));
    m_blue->setText(QString::number(BlueOf(color)));
    m_hue->setText(QString::number(m_field->Hue(), 'f', 3));
    m_lightness->setText(QString::number(m_field->Lightness(), 'f', 3));
    m_saturation->setText(QString::number(m_field->Saturation(), 'f', 3));
}

void CAppPropertyPage4::SetFieldColor(uint32_t color)
{
    m_field->SetColor(color);
    OnFieldChanged(color);
}

void CAppPropertyPage4::ApplyRgb()
{
    auto component = [](const QLineEdit* e) { return qBound(0, e->text().trimmed().toInt(), 255); };
    SetFieldColor(MakeColorRef(component(m_red), component(m_green), component(m_blue)));
}

void CAppPropertyPage4::ApplyHsl()
{
    auto component = [](const QLineEdit* e) { return qBound(0.0, e->text().trimmed().toDouble(), 1.0); };
    m_field->SetHls(component(m_hue), component(m_lightness), component(m_saturation));
    OnFieldChanged(m_field->CurrentColor());
}

void CAppPropertyPage4::Add()
{
    AddItem(m_field->CurrentColor());
    m_list->setCurrentRow(m_list->count() - 1);
    Store();
}

void CAppPropertyPage4::Modify()
{
    const int row = GetFocusedSelectedItem(m_list);
    if (row < 0)
        return;
    const uint32_t color = m_field->CurrentColor();
    QListWidgetItem* item = m_list->item(row);
    item->setData(Qt::UserRole, color);
    m_list->update(m_list->visualItemRect(item));
    Store();
}

void CAppPropertyPage4::Remove()
{
    const int row = GetFocusedSelectedItem(m_list);
    if (row < 0)
        return;
    delete m_list->takeItem(row);
    m_list->setCurrentRow(qMin(row, m_list->count() - 1));
    Store();
}

void CAppPropertyPage4::MoveUp()
{
    const int row = GetFocusedSelectedItem(m_list);
    if (row <= 0)
        return;
    m_list->insertItem(row - 1, m_list->takeItem(row));
    m_list->setCurrentRow(row - 1);
    Store();
}

void CAppPropertyPage4::MoveDown()
{
    const int row = GetFocusedSelectedItem(m_list);
    if (row < 0 || row >= m_list->count() - 1)
        return;
    m_list->insertItem(row + 1, m_list->takeItem(row));
    m_list->setCurrentRow(row + 1);
    Store();
}

void CAppPropertyPage4::RestoreDefaults()
{
    m_list->clear();
    for (uint32_t color : kDefaultPalette)
        AddItem(color);
    Store();
}

// --- The sheet -----------------------------------------------------------------------------------

CAppPropertySheet::CAppPropertySheet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("App Preferences"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_page1 = new CAppPropertyPage1(m_tabs);
    m_page2 = new CAppPropertyPage2(m_tabs);
    m_page3 = new CAppPropertyPage3(m_tabs);
    m_page4 = new CAppPropertyPage4(m_tabs);
    m_tabs->addTab(m_page1, QStringLiteral("Misc"));
    m_tabs->addTab(m_page2, QStringLiteral("Save/Load"));
    m_tabs->addTab(m_page3, QStringLiteral("Publishing"));
    m_tabs->addTab(m_page4, QStringLiteral("Palette"));
    layout->addWidget(m_tabs);
    AddPropertySheetButtons(this, layout);
}

void CAppPropertySheet::accept()
{
    m_page1->OnOK();
    m_page2->OnOK();
    m_page3->OnOK();
    QDialog::accept();
}
