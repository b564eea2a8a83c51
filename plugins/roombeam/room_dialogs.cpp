#include "room_dialogs.h"

#include "color_button.h"
#include "room_window.h"
#include "util/program_folder.h"
#include "util/report_columns.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

namespace roombeam {

namespace {

// The column layout of a list, kept in the module's settings per section as the program keeps
// its own lists': the column count, the logical column at each place, each column's width.
QString JoinInts(const std::vector<int>& values)
{
    QStringList parts;
    for (int v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char(','));
}

std::vector<int> SplitInts(const QString& text, int count)
{
    std::vector<int> out(std::size_t(count), 0);
    const QStringList parts = text.split(QLatin1Char(','));
    for (int i = 0; i < count && i < parts.size(); ++i)
        out[std::size_t(i)] = parts[i].trimmed().toInt();
    return out;
}

void RestoreColumns(QTreeWidget* list, const char* section)
{
    QSettings& profile = RoomModuleSettings();
    const QString prefix = QString::fromLatin1(section) + QLatin1Char('/');
    QHeaderView* header = list->header();
    const int count = header->count();
    const QString order = profile.value(prefix + "LcOrderProfile").toString();
    const QString widths = profile.value(prefix + "LcWidthProfile").toString();
    // A layout saved for another number of columns does not fit this list.
    if (profile.value(prefix + "LcColCount").toInt() != count || order.isEmpty() || widths.isEmpty())
        return;
    const std::vector<int> width = SplitInts(widths, count);
    for (int i = 0; i < count; ++i)
        if (width[std::size_t(i)] > 0)
            header->resizeSection(i, width[std::size_t(i)]);
    const std::vector<int> logical = SplitInts(order, count);
    for (int v = 0; v < count; ++v)
        if (logical[std::size_t(v)] >= 0 && logical[std::size_t(v)] < count)
            header->moveSection(header->visualIndex(logical[std::size_t(v)]), v);
}

void SaveColumns(QTreeWidget* list, const char* section)
{
    QSettings& profile = RoomModuleSettings();
    const QString prefix = QString::fromLatin1(section) + QLatin1Char('/');
    const QHeaderView* header = list->header();
    std::vector<int> order, widths;
    for (int v = 0; v < header->count(); ++v)
        order.push_back(header->logicalIndex(v));
    for (int i = 0; i < header->count(); ++i)
        widths.push_back(header->sectionSize(i));
    profile.setValue(prefix + "LcColCount", header->count());
    profile.setValue(prefix + "LcOrderProfile", JoinInts(order));
    profile.setValue(prefix + "LcWidthProfile", JoinInts(widths));
}

QTreeWidget* MakeList(QWidget* parent, const QStringList& headers, const std::vector<const char*>& samples)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QStringLiteral("1027"));
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setHeaderLabels(headers);
    const QFontMetrics fm(list->font());
    std::vector<int> widths;
    for (const char* sample : samples)
        widths.push_back(fm.horizontalAdvance(QString::fromLatin1(sample)) + 8);
    SetReportColumnWidths(list->header(), widths);
    return list;
}

// A text format's sample: its label at the item's top-left corner, in the format's font and
// colour on the chosen window background, over the system window colour. The selection shows
// as a black frame inside the focus rectangle, never as a highlight that would hide the sample.
class FormatSampleDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->fillRect(option.rect, option.palette.color(QPalette::Base));
        const QFont font = index.data(Qt::FontRole).value<QFont>();
        const QFontMetrics fm(font);
        const QString label = index.data(Qt::DisplayRole).toString();
        const QRect textRect(option.rect.topLeft(), QSize(fm.horizontalAdvance(label), fm.height()));
        painter->fillRect(textRect, index.data(Qt::BackgroundRole).value<QBrush>());
        painter->setFont(font);
        painter->setPen(index.data(Qt::ForegroundRole).value<QBrush>().color());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, label);
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            const QWidget* widget = option.widget;
            (widget ? widget->style() : QApplication::style())->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
            if (option.state & QStyle::State_Selected) {
                painter->setPen(QPen(Qt::black, 1));
                painter->setBrush(Qt::NoBrush);
                painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
            }
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const QFontMetrics fm(index.data(Qt::FontRole).value<QFont>());
        return QSize(fm.horizontalAdvance(index.data(Qt::DisplayRole).toString()),
                     fm.boundingRect(QStringLiteral("Yabba Dabba Doo")).height());
    }
};

// OK and Cancel under their designed ids, wired to the dialog's own accept and reject.
QDialogButtonBox* OkCancelButtons(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

const std::uint32_t kBits[4] = {kMayEnter, kMayPost, kMaySkellanCast, kMaySymbolCast};
const char* const kBitCaptions[4] = {"Can Enter Room", "Can Post Messages", "Can Send SkellanCasts",
                                     "Can Send SymbolCasts"};

} // namespace

void PrepareWaveDialog(QFileDialog& dlg, const QString& current)
{
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setDefaultSuffix(QStringLiteral("wav"));
    dlg.setNameFilters({QStringLiteral("Wav Files (*.wav)"), QStringLiteral("All Files (*.*)")});
    dlg.setDirectory(RoomModuleSettings().value(QStringLiteral("MyFileDialog/Wave"), ShippedSoundsFolder()).toString());
    // The dialog offers the sound's current file by its name, in the folder last browsed.
    if (!current.isEmpty())
        dlg.selectFile(QFileInfo(current).fileName());
}

// ---------------------------------------------------------------------------------------------

CJoinRoomDlg::CJoinRoomDlg(QWidget* parent, const std::string& directoryHost, unsigned short directoryPort)
    : QDialog(parent)
{
    tqkit::CentreDialogOver(this, parent);
    setWindowTitle(QStringLiteral("Add Room"));
    auto* layout = new QVBoxLayout(this);
    m_list = MakeList(this, {QStringLiteral("Room Name"), QStringLiteral("IP"), QStringLiteral("Port")},
                      {"Room Name XX", "255.255.255.255 XX", "12345XX"});
    RestoreColumns(m_list, "AddRoom");
    layout->addWidget(m_list);
    layout->addWidget(OkCancelButtons(this));
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
    m_listPort.SetRowSink([this](const RoomRow& row) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString::fromStdString(row.name));
        item->setText(1, QString::fromStdString(row.host));
        item->setText(2, QString::number(row.port));
    });
    m_listPort.SetUnreachableSink([this](const std::string& text) { ShowRoomInfo(this, text); });
    m_listPort.Open(directoryHost, directoryPort);
    resize(460, 300);
}

CJoinRoomDlg::~CJoinRoomDlg()
{
    SaveColumns(m_list, "AddRoom");
    m_listPort.SetRowSink({});
    m_listPort.SetUnreachableSink({});
    m_listPort.Close();
}

void CJoinRoomDlg::accept()
{
    const QList<QTreeWidgetItem*> chosen = m_list->selectedItems();
    if (chosen.isEmpty())
        return;
    m_roomName = chosen.front()->text(0).toStdString();
    m_host = chosen.front()->text(1).toStdString();
    m_port = std::atoi(chosen.front()->text(2).toStdString().c_str());
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

CHostRoomDlg::CHostRoomDlg(QWidget* parent, const std::string& roomName) : QDialog(parent)
{
    tqkit::CentreDialogOver(this, parent);
    setWindowTitle(QStringLiteral("SkellanCast Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Room Name (listed in SkellanCast Directory)"), this));
    m_edit = new QLineEdit(QString::fromStdString(roomName), this);
    m_edit->setObjectName(QStringLiteral("1010"));
    m_edit->setMaxLength(int(kNameWidth) - 1);
    layout->addWidget(m_edit);
    layout->addWidget(OkCancelButtons(this));
}

void CHostRoomDlg::accept()
{
    const QString name = m_edit->text().trimmed();
    if (!NamesARoom(name.toStdString())) {
        QMessageBox::information(this, QStringLiteral("Tolvane - roombeam"), QStringLiteral("You must provide a room name."));
        return;
    }
    m_roomName = name.toStdString();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

CUserAuthorizationDlg::CUserAuthorizationDlg(QWidget* parent, AccessList& list, bool unrestricted,
                                             std::uint32_t global, const std::string& userFile)
    : QDialog(parent), m_accessList(list), m_unrestrictedResult(unrestricted), m_globalResult(global),
      m_userFile(userFile)
{
    tqkit::CentreDialogOver(this, parent);
    setWindowTitle(QStringLiteral("User Authorization"));
    auto* layout = new QVBoxLayout(this);
    m_unrestricted = new QCheckBox(QStringLiteral("Unrestricted Access"), this);
    m_unrestricted->setObjectName(QStringLiteral("1011"));
    m_unrestricted->setChecked(unrestricted);
    layout->addWidget(m_unrestricted);

    auto* listBox = new QGroupBox(QStringLiteral("Access List"), this);
    auto* listLayout = new QVBoxLayout(listBox);
    auto* addRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(QStringLiteral("SkellanQuote Screen Name:"), listBox);
    nameLabel->setObjectName(QStringLiteral("1018"));
    addRow->addWidget(nameLabel);
    m_name = new QLineEdit(listBox);
    m_name->setObjectName(QStringLiteral("1049"));
    m_name->setMaxLength(int(kNameWidth) - 1);
    addRow->addWidget(m_name);
    auto* add = new QPushButton(QStringLiteral("&Add"), listBox);
    auto* remove = new QPushButton(QStringLiteral("&Remove"), listBox);
    add->setObjectName(QStringLiteral("1029"));
    remove->setObjectName(QStringLiteral("1055"));
    addRow->addWidget(add);
    addRow->addWidget(remove);
    listLayout->addLayout(addRow);
    m_list = MakeList(listBox, {QStringLiteral("Name"), QStringLiteral("Enter"), QStringLiteral("Post"),
                                QStringLiteral("SK"), QStringLiteral("SY")},
                      {"NameXXXX", "EnterX", "PostX", "SKX", "SYX"});
    RestoreColumns(m_list, "SkellanCastUserList");
    listLayout->addWidget(m_list);
    auto* fileRow = new QHBoxLayout;
    auto* load = new QPushButton(QStringLiteral("&Load"), listBox);
    auto* save = new QPushButton(QStringLiteral("&Save"), listBox);
    load->setObjectName(QStringLiteral("29019"));
    save->setObjectName(QStringLiteral("29021"));
    fileRow->addWidget(load);
    fileRow->addWidget(save);
    listLayout->addLayout(fileRow);
    layout->addWidget(listBox);

    auto boxes = [this](const char* title, std::array<QCheckBox*, 4>& out, int firstId) {
        auto* group = new QGroupBox(QString::fromLatin1(title), this);
        auto* l = new QVBoxLayout(group);
        for (int i = 0; i < 4; ++i) {
            out[std::size_t(i)] = new QCheckBox(QString::fromLatin1(kBitCaptions[i]), group);
            out[std::size_t(i)]->setObjectName(QString::number(firstId + i));
            l->addWidget(out[std::size_t(i)]);
        }
        return group;
    };
    layout->addWidget(boxes("User Permissions", m_user, 29009));
    layout->addWidget(boxes("Global User Permissions if Unrestricted Access", m_global, 29013));
    for (int i = 0; i < 4; ++i) {
        m_global[std::size_t(i)]->setChecked(global & kBits[i]);
        connect(m_user[std::size_t(i)], &QCheckBox::clicked, this, [this, i] { UserBoxClicked(i); });
    }
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("1"));
    layout->addWidget(close);

    chooseFile = [this](bool forSaving) {
        const QString filter = QStringLiteral("SkellanCast UserList (*.scul);;All Files (*.*)");
        QFileDialog dlg(this, QString(), QString::fromStdString(m_userFile), filter);
        dlg.setDefaultSuffix(QStringLiteral("scul"));
        dlg.setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg.setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().front() : QString();
    };
    reportFailure = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    connect(m_unrestricted, &QCheckBox::clicked, this, [this] { ApplyEnabling(); });
    connect(add, &QPushButton::clicked, this, &CUserAuthorizationDlg::Add);
    connect(remove, &QPushButton::clicked, this, &CUserAuthorizationDlg::Remove);
    connect(load, &QPushButton::clicked, this, [this] {
        const QString path = chooseFile(false);
        if (!path.isEmpty())
            Load(path);
    });
    connect(save, &QPushButton::clicked, this, [this] {
        const QString path = chooseFile(true);
        if (!path.isEmpty())
            Save(path);
    });
    connect(close, &QPushButton::clicked, this, &CUserAuthorizationDlg::accept);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { ShowSelected(); });
    Rebuild();
    ApplyEnabling();
}

CUserAuthorizationDlg::~CUserAuthorizationDlg() { SaveColumns(m_list, "SkellanCastUserList"); }

void CUserAuthorizationDlg::WriteRow(QTreeWidgetItem* item, const AccessListEntry& entry)
{
    item->setText(0, QString::fromStdString(entry.name));
    const std::uint32_t columns[4] = {kMayEnter, kMayPost, kMaySkellanCast, kMaySymbolCast};
    for (int c = 0; c < 4; ++c)
        item->setText(c + 1, (entry.bits & columns[c]) ? QString() : QStringLiteral("No"));
}

void CUserAuthorizationDlg::Rebuild()
{
    m_list->clear();
    // Rows sorted by name, case counting; each row names its entry by index.
    std::vector<std::size_t> order(m_accessList.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](std::size_t a, std::size_t b) { return m_accessList[a].name < m_accessList[b].name; });
    for (std::size_t i : order) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setData(0, Qt::UserRole, qulonglong(i));
        WriteRow(item, m_accessList[i]);
    }
}

AccessListEntry* CUserAuthorizationDlg::Selected() const
{
    const auto items = m_list->selectedItems();
    if (items.isEmpty())
        return nullptr;
    const std::size_t i = items.front()->data(0, Qt::UserRole).toULongLong();
    return i < m_accessList.size() ? &m_accessList[i] : nullptr;
}

void CUserAuthorizationDlg::ApplyEnabling()
{
    const bool restricted = !m_unrestricted->isChecked();
    for (const char* id : {"1027", "1049", "1018", "1029", "1055"})
        if (auto* w = findChild<QWidget*>(QLatin1String(id)))
            w->setEnabled(restricted);
    for (int i = 0; i < 4; ++i) {
        m_user[std::size_t(i)]->setEnabled(restricted);
        m_global[std::size_t(i)]->setEnabled(!restricted);
    }
}

void CUserAuthorizationDlg::ShowSelected()
{
    if (const AccessListEntry* e = Selected())
        for (int i = 0; i < 4; ++i)
            m_user[std::size_t(i)]->setChecked(e->bits & kBits[i]);
}

void CUserAuthorizationDlg::UserBoxClicked(int i)
{
    AccessListEntry* e = Selected();
    if (!e)
        return;
    if (m_user[std::size_t(i)]->isChecked())
        e->bits |= kBits[i];
    else
        e->bits &= ~kBits[i];
    WriteRow(m_list->selectedItems().front(), *e);
    m_modified = true;
}

void CUserAuthorizationDlg::Add()
{
    const std::string name = m_name->text().trimmed().toStdString();
    if (name.empty() || FindAccessEntry(m_accessList, name))
        return;
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        if (m_user[std::size_t(i)]->isChecked())
            bits |= kBits[i];
    m_accessList.push_back({name, bits});
    Rebuild();
    m_modified = true;
}

void CUserAuthorizationDlg::Remove()
{
    const auto items = m_list->selectedItems();
    if (items.isEmpty())
        return;
    const std::size_t i = items.front()->data(0, Qt::UserRole).toULongLong();
    if (i < m_accessList.size())
        m_accessList.erase(m_accessList.begin() + std::ptrdiff_t(i));
    Rebuild();
    m_modified = true;
}

bool CUserAuthorizationDlg::Load(const QString& path)
{
    switch (ReadAccessList(path.toStdString(), m_accessList)) {
    case AccessListRead::Read:
        break;
    case AccessListRead::CannotOpen:
        reportFailure(QStringLiteral("%1 could not be opened. The user list is unchanged.").arg(path));
        return false;
    case AccessListRead::NotAUserList:
        reportFailure(QStringLiteral("%1 is not a SkellanCast user list. The user list is unchanged.").arg(path));
        return false;
    }
    m_userFile = path.toStdString();
    Rebuild();
    return true;
}

bool CUserAuthorizationDlg::Save(const QString& path)
{
    m_userFile = path.toStdString();
    if (!WriteAccessList(m_userFile, m_accessList)) {
        // The list stays marked modified: Close asks again.
        reportFailure(QStringLiteral("The user list could not be saved to %1.").arg(path));
        return false;
    }
    m_modified = false;
    return true;
}

void CUserAuthorizationDlg::accept()
{
    if (m_modified) {
        const QString path = chooseFile(true);
        if (path.isEmpty() || !Save(path))
            return;
    }
    m_unrestrictedResult = m_unrestricted->isChecked();
    m_globalResult = 0;
    for (int i = 0; i < 4; ++i)
        if (m_global[std::size_t(i)]->isChecked())
            m_globalResult |= kBits[i];
    QDialog::accept();
}

void CUserAuthorizationDlg::closeEvent(QCloseEvent* event)
{
    // Close hides the dialog when it ends; while it stays open (a file not chosen) so does this.
    event->ignore();
    accept();
}

// ---------------------------------------------------------------------------------------------

CRoomSettingsDlg::CRoomSettingsDlg(QWidget* parent, const RoomSettings& settings)
    : QDialog(parent), m_settings(settings)
{
    tqkit::CentreDialogOver(this, parent);
    setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    bool* flags[8] = {&m_settings.timeStamp, &m_settings.allowSkellanCasts, &m_settings.showUsersInRoom,
                      &m_settings.msnFormatting, &m_settings.announceUserEnter, &m_settings.announceUserExit,
                      &m_settings.flashWindow, &m_settings.emotIcons};
    const char* captions[8] = {"Timestamp Messages", "Allow SkellanCasts", "Show Users In Room",
                               "Format Message with ScreenName and Message on separate lines",
                               "Announce Users Entering Room", "Announce Users Exiting Room",
                               "Flash Window on incoming messages", "Emoticons"};
    const int ids[8] = {1397, 29003, 29020, 29023, 29008, 29009, 29022, 29024};
    for (int i = 0; i < 8; ++i)
        m_flags[std::size_t(i)] = tqkit::CheckRow(form, this, captions[i], *flags[i], ids[i]);
    QComboBox* background = tqkit::ColorCombo(this, &m_settings.windowBG, 29000);
    form->addRow(QStringLiteral("Window Background:"), background);
    layout->addLayout(form);

    m_formats = new QListWidget(this);
    m_formats->setObjectName(QStringLiteral("1027"));
    m_formats->setItemDelegate(new FormatSampleDelegate(m_formats));
    layout->addWidget(m_formats);
    auto* formatRow = new QHBoxLayout;
    auto* fontButton = new QPushButton(QStringLiteral("&Font..."), this);
    fontButton->setObjectName(QStringLiteral("1047"));
    m_textColor = tqkit::PaletteCombo(this, 29001);
    formatRow->addWidget(fontButton);
    formatRow->addWidget(new QLabel(QStringLiteral("Text FG:"), this));
    formatRow->addWidget(m_textColor);
    layout->addLayout(formatRow);
    RefreshFormats();
    // The format the user selected (the list holds one at most); the focus frame alone (Tab into
    // the list) chooses none.
    auto selectedFormat = [this] {
        const auto items = m_formats->selectedItems();
        return items.isEmpty() ? -1 : m_formats->row(items.front());
    };
    // The colour combo follows the selected format.
    connect(m_formats, &QListWidget::itemSelectionChanged, this, [this, selectedFormat] {
        if (const int row = selectedFormat(); row >= 0)
            tqkit::SelectComboColor(m_textColor, m_settings.formats[std::size_t(row)].color);
    });
    m_formats->setCurrentRow(0);
    // The samples show the formats on the new background at once.
    connect(background, &QComboBox::activated, this, [this] { RefreshFormats(); });

    m_sounds = MakeList(this, {QStringLiteral("Sound"), QStringLiteral("Wave File")},
                        {"Sound Name XXXXXX", "C:/WINNT/MEDIA/SOUNDS/WHATEVER.WAVXXXXX"});
    m_sounds->setObjectName(QStringLiteral("29004"));
    const char* soundNames[6] = {"Enter Room", "Exit Room", "Message Sent", "Message Received", "SkellanCast", "SymbolCast"};
    const RoomSound soundOf[6] = {RoomSound::EnterRoom, RoomSound::ExitRoom, RoomSound::Send, RoomSound::Receive,
                                  RoomSound::SkellanCast, RoomSound::SymbolCast};
    for (int i = 0; i < 6; ++i) {
        auto* item = new QTreeWidgetItem(m_sounds);
        item->setText(0, QString::fromLatin1(soundNames[i]));
        item->setText(1, QString::fromStdString(m_settings.Sound(soundOf[i])));
        item->setData(0, Qt::UserRole, int(soundOf[i]));
    }
    layout->addWidget(m_sounds);
    auto* soundRow = new QHBoxLayout;
    auto* browse = new QPushButton(QStringLiteral("Browse"), this);
    auto* play = new QPushButton(QStringLiteral("&Play"), this);
    auto* clear = new QPushButton(QStringLiteral("&Clear"), this);
    browse->setObjectName(QStringLiteral("29005"));
    play->setObjectName(QStringLiteral("29006"));
    clear->setObjectName(QStringLiteral("29007"));
    for (auto* b : {browse, play, clear})
        soundRow->addWidget(b);
    layout->addLayout(soundRow);
    layout->addWidget(OkCancelButtons(this));

    connect(fontButton, &QPushButton::clicked, this, [this, selectedFormat] {
        const int row = selectedFormat();
        if (row < 0)
            return;
        TqLogFont& lf = m_settings.formats[std::size_t(row)].font;
        // Scalable faces only: a bitmap face would not follow the format's height in the chat.
        if (!tqkit::ChooseLogFont(this, lf, QFontDialog::ScalableFonts))
            return;
        RefreshFormats();
    });
    // After the palette combo's own handling of "More...".
    connect(m_textColor, &QComboBox::activated, this, [this, selectedFormat] {
        const int row = selectedFormat();
        if (row < 0 || m_textColor->currentIndex() < 0)
            return;
        m_settings.formats[std::size_t(row)].color = tqkit::ComboColor(m_textColor);
        RefreshFormats();
        m_formats->setCurrentRow(row);
    });
    auto selectedSound = [this]() -> QTreeWidgetItem* {
        const auto items = m_sounds->selectedItems();
        return items.isEmpty() ? nullptr : items.front();
    };
    connect(browse, &QPushButton::clicked, this, [this, selectedSound] {
        QTreeWidgetItem* item = selectedSound();
        if (!item)
            return;
        QFileDialog dlg(this);
        PrepareWaveDialog(dlg, item->text(1));
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return;
        const QString file = dlg.selectedFiles().front();
        RoomModuleSettings().setValue(QStringLiteral("MyFileDialog/Wave"), QFileInfo(file).absolutePath());
        item->setText(1, file);
    });
    connect(play, &QPushButton::clicked, this, [this, selectedSound] {
        QTreeWidgetItem* item = selectedSound();
        if (item)
            PlayRoomWave(item->text(1));
    });
    connect(clear, &QPushButton::clicked, this, [selectedSound] {
        if (QTreeWidgetItem* item = selectedSound())
            item->setText(1, QString());
    });
}

void CRoomSettingsDlg::RefreshFormats()
{
    const char* labels[6] = {"Enter Room", "Exit Room", "Msg Sent", "Msg Received", "Symbol (eg: YHOO)",
                             "SkellanCasts: Charts, QuoteSheets, etc..."};
    m_formats->clear();
    const std::uint32_t bg = m_settings.windowBG;
    for (int i = 0; i < 6; ++i) {
        const RoomTextFormat& f = m_settings.formats[std::size_t(i)];
        auto* item = new QListWidgetItem(QString::fromLatin1(labels[i]), m_formats);
        item->setFont(tqkit::FontOfLogFont(f.font));
        item->setForeground(QColor(int(f.color & 0xFF), int((f.color >> 8) & 0xFF), int((f.color >> 16) & 0xFF)));
        item->setBackground(QColor(int(bg & 0xFF), int((bg >> 8) & 0xFF), int((bg >> 16) & 0xFF)));
    }
}

void CRoomSettingsDlg::accept()
{
    bool* flags[8] = {&m_settings.timeStamp, &m_settings.allowSkellanCasts, &m_settings.showUsersInRoom,
                      &m_settings.msnFormatting, &m_settings.announceUserEnter, &m_settings.announceUserExit,
                      &m_settings.flashWindow, &m_settings.emotIcons};
    for (int i = 0; i < 8; ++i)
        *flags[i] = m_flags[std::size_t(i)]->isChecked();
    for (auto& s : m_settings.sounds)
        s.clear();
    for (int i = 0; i < m_sounds->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_sounds->topLevelItem(i);
        m_settings.Sound(RoomSound(item->data(0, Qt::UserRole).toInt())) = item->text(1).toStdString();
    }
    QDialog::accept();
}

} // namespace roombeam
