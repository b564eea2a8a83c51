#include "sheets/my_lists.h"

#include <memory>

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSaveFile>
#include <QTextStream>
#include <QVBoxLayout>

#include "util/app_preferences.h"
#include "framework/drop_answer.h"
#include "util/message_boxes.h"
#include "util/list_helpers.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "pictures/button_pictures.h"
#include "formula_ui/criteria_dlgs.h"
#include "sheets/grid/grid_drag_data.h"

namespace {

const QString kSection = QStringLiteral("MyLists");

// How a list file was written, kept when the list is saved again: lists made by other programs
// come in UTF-16 with a byte-order mark and with CR LF line ends.
struct ListFileForm {
    enum Encoding { Utf8, Utf8Mark, Utf16LE, Utf16BE } encoding = Utf8;
    bool crlf = false;
};

ListFileForm FormOfListBytes(const QByteArray& bytes)
{
    ListFileForm form;
    if (bytes.startsWith("\xFF\xFE"))
        form.encoding = ListFileForm::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF"))
        form.encoding = ListFileForm::Utf16BE;
    else if (bytes.startsWith("\xEF\xBB\xBF"))
        form.encoding = ListFileForm::Utf8Mark;
    const bool wide = form.encoding == ListFileForm::Utf16LE || form.encoding == ListFileForm::Utf16BE;
    form.crlf = wide ? bytes.contains(form.encoding == ListFileForm::Utf16LE ? QByteArray("\r\0\n\0", 4)
                                                                            : QByteArray("\0\r\0\n", 4))
                     : bytes.contains("\r\n");
    return form;
}

// UTF-16 is taken unit by unit, so a lone surrogate (a damaged name) is kept as it was read and
// written back unchanged.
QString DecodeListBytes(const QByteArray& bytes, const ListFileForm& form)
{
    switch (form.encoding) {
    case ListFileForm::Utf16LE:
    case ListFileForm::Utf16BE: {
        QString text;
        const bool little = form.encoding == ListFileForm::Utf16LE;
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
            const auto lo = uchar(bytes[little ? i : i + 1]), hi = uchar(bytes[little ? i + 1 : i]);
            text.append(QChar(char16_t(lo | (hi << 8))));
        }
        return text;
    }
    case ListFileForm::Utf8Mark:
        return QString::fromUtf8(bytes.mid(3));
    case ListFileForm::Utf8:
    default:
        return QString::fromUtf8(bytes);
    }
}

QByteArray EncodeListText(const QString& text, const ListFileForm& form)
{
    switch (form.encoding) {
    case ListFileForm::Utf16LE:
    case ListFileForm::Utf16BE: {
        const bool little = form.encoding == ListFileForm::Utf16LE;
        QByteArray out(little ? "\xFF\xFE" : "\xFE\xFF", 2);
        for (const QChar ch : text) {
            const char lo = char(ch.unicode() & 0xFF), hi = char(ch.unicode() >> 8);
            out.append(little ? lo : hi);
            out.append(little ? hi : lo);
        }
        return out;
    }
    case ListFileForm::Utf8Mark:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case ListFileForm::Utf8:
    default:
        return text.toUtf8();
    }
}

QByteArray ReadListBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList ReadCleanLines(const QString& path)
{
    const QByteArray bytes = ReadListBytes(path);
    QStringList lines = DecodeListBytes(bytes, FormOfListBytes(bytes)).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();   // the end of the last line, not a line of its own
    for (QString& line : lines)
        line = CleanListLine(line);
    return lines;
}

// The list of a My Lists list: its rows move by dragging, and symbols dragged from other
// windows (a sheet's rows travel as text, one symbol a line) are inserted where they are dropped.
class CSymbolListWidget final : public QListWidget {
public:
    CSymbolListWidget()
    {
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::MoveAction);
        setDropIndicatorShown(true);
    }

protected:
    QStringList mimeTypes() const override
    {
        return QListWidget::mimeTypes() << QStringLiteral("text/plain");
    }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    // Another window's symbols are copied: its rows or text stay where they are. The list's own
    // rows move.
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        QListWidget::dragEnterEvent(e);
        if (e->source() != this)
            AnswerDropAsCopy(e, e->isAccepted() || e->mimeData()->hasText());
    }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        QListWidget::dragMoveEvent(e);
        if (e->source() != this && e->mimeData()->hasText())
            AnswerDropAsCopy(e);
    }
    void dropEvent(QDropEvent* e) override
    {
        if (e->source() != this && !DropOffersCopy(e)) {
            e->ignore();
            return;
        }
        QListWidget::dropEvent(e);
        if (e->source() != this)
            AnswerDropAsCopy(e, e->isAccepted());
    }
    bool dropMimeData(int index, const QMimeData* data, Qt::DropAction action) override
    {
        if (data->hasFormat(QListWidget::mimeTypes().value(0)))
            return QListWidget::dropMimeData(index, data, action);
        const std::vector<std::string> symbols = SymbolsOfDropText(data->text().toStdString());
        if (symbols.empty())
            return false;
        int at = index < 0 || index > count() ? count() : index;
        for (const std::string& symbol : symbols) {
            auto* item = new QListWidgetItem(QString::fromStdString(symbol));
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            insertItem(at++, item);
        }
        return true;
    }
};

} // namespace

QString CleanListLine(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char('\t'));
    return out;
}

QString MyListsFolder()
{
    return QDir(g_AppPreferences.UserDir).filePath(QStringLiteral("MyLists"));
}

QString MyListFilePath(const QString& name)
{
    return QDir::isAbsolutePath(name) ? name : QDir(MyListsFolder()).filePath(name);
}

void WriteKnownMyLists(const QStringList& names)
{
    // Entries past the new end are cleared as far as the section holds them, never to a damaged
    // count.
    const int old = ProfileListLength(kSection, QStringLiteral("Count"), QStringLiteral("List"));
    WriteProfileInt(kSection, QStringLiteral("Count"), int(names.size()));
    for (int i = 0; i < names.size(); ++i)
        WriteProfileString(kSection, QStringLiteral("List%1").arg(i), names[i]);
    for (int i = int(names.size()); i < old; ++i)
        RemoveProfileEntry(kSection, QStringLiteral("List%1").arg(i));
}

bool AddKnownMyList(const QString& name)
{
    QStringList names = MyListNames();
    if (names.contains(name, Qt::CaseInsensitive))
        return false;
    names << name;
    WriteKnownMyLists(names);
    return true;
}

void ForgetKnownMyList(const QString& name)
{
    QStringList names = MyListNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) {
            names.removeAt(i);
            break;
        }
    WriteKnownMyLists(names);
}

QStringList ReadMyListLines(const QString& name)
{
    return ReadCleanLines(MyListFilePath(name));
}

MyListSave SaveMyList(const QString& name, const QStringList& entries)
{
    if (name.isEmpty())
        return MyListSave::NoName;
    const QString path = MyListFilePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written in the form the file had, whole or not at all: a failed save never truncates the
    // list on disk.
    const ListFileForm form = FormOfListBytes(ReadListBytes(path));
    QString text;
    for (const QString& entry : entries)
        text += entry + QLatin1String(form.crlf ? "\r\n" : "\n");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(EncodeListText(text, form)) < 0)
        return MyListSave::NotWritten;
    if (!file.commit())
        return MyListSave::NotWritten;
    AddKnownMyList(name);
    return MyListSave::Saved;
}

void LoadMyListFile(const QString& path, QStringList* symbols)
{
    for (const QString& line : ReadCleanLines(path)) {
        const QString trimmed = line.trimmed();
        bool held = false;
        for (const QString& s : *symbols)
            held = held || s.compare(trimmed, Qt::CaseInsensitive) == 0;
        if (!held)
            symbols->append(line);
    }
}

QString ScanListFilePath(const QString& name)
{
    if (name.isEmpty())
        return {};
    if (MyListNames().contains(name, Qt::CaseInsensitive))
        return MyListFilePath(name);
    const QString folder = QFileInfo(MyListsFolder()).canonicalFilePath();
    const QString file = QFileInfo(MyListFilePath(name)).canonicalFilePath();
    if (folder.isEmpty() || file.isEmpty() || !file.startsWith(folder + QLatin1Char('/')))
        return {};
    return file;
}

// --- CMyListsDlg -----------------------------------------------------------------------------

CMyListsDlg::CMyListsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("My Lists"));
    m_name = new QComboBox;
    m_name->setObjectName(QStringLiteral("1481"));
    m_name->setEditable(true);
    m_name->setInsertPolicy(QComboBox::NoInsert);
    m_name->addItems(MyListNames());
    m_name->setCurrentIndex(-1);
    m_entries = new CSymbolListWidget;
    m_entries->setObjectName(QStringLiteral("1027"));

    auto* layout = new QVBoxLayout(this);
    auto* listsLabel = new QLabel(QStringLiteral("Symbol Lists:"));
    listsLabel->setBuddy(m_name);
    layout->addWidget(listsLabel);
    layout->addWidget(m_name);
    auto* symbolsLabel = new QLabel(QStringLiteral("&Symbols"));
    symbolsLabel->setBuddy(m_entries);
    layout->addWidget(symbolsLabel);
    layout->addWidget(m_entries);

    auto button = [this](const QString& text, const QString& tip, auto slot) {
        auto* b = new QPushButton(text);
        b->setToolTip(tip);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(button(QStringLiteral("New"), QStringLiteral("Add a symbol"), [this] {
        // A row given up before a symbol is typed into it (Escape, or ended empty) goes again,
        // and the list is as it was: an empty line is no symbol.
        const bool wasModified = m_modified;
        auto* item = new QListWidgetItem(QString());
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        m_entries->addItem(item);
        m_entries->setCurrentItem(item);
        auto* delegate = m_entries->itemDelegate();
        auto ended = std::make_shared<QMetaObject::Connection>();
        *ended = connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this, item, wasModified, ended] {
            disconnect(*ended);
            // The edit's end is taken once the view has stored what was typed.
            QMetaObject::invokeMethod(this, [this, item, wasModified] {
                int row = m_entries->count() - 1;
                while (row >= 0 && m_entries->item(row) != item)
                    --row;   // the row may have gone meanwhile
                if (row < 0 || !item->text().isEmpty())
                    return;
                delete m_entries->takeItem(row);
                m_modified = wasModified;
            }, Qt::QueuedConnection);
        });
        m_entries->editItem(item);
    }));
    listButtons->addWidget(button(QStringLiteral("Remove"), QStringLiteral("Remove the selected symbol"), [this] {
        delete m_entries->item(GetFocusedSelectedItem(m_entries));
    }));
    auto move = [this](int by) {
        const int row = GetFocusedSelectedItem(m_entries);
        if (row < 0 || row + by < 0 || row + by >= m_entries->count())
            return;
        QListWidgetItem* item = m_entries->takeItem(row);
        m_entries->insertItem(row + by, item);
        m_entries->setCurrentRow(row + by);
    };
    listButtons->addWidget(button(QStringLiteral("Up"), QStringLiteral("Move up"), [move] { move(-1); }));
    listButtons->addWidget(button(QStringLiteral("Down"), QStringLiteral("Move down"), [move] { move(1); }));
    layout->addLayout(listButtons);

    auto* fileButtons = new QHBoxLayout;
    // The list's file buttons are pictures; their tool tips say what each does.
    auto picture = [this](const QString& text, int id, ImageButtonBitmap bitmap, const QString& tip, auto slot) {
        QPushButton* b = MakeImageButton(this, text, id, bitmap);
        b->setToolTip(tip);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    fileButtons->addWidget(picture(QStringLiteral("&Save"), 1483, kBitmapSave, QStringLiteral("Save the symbol list"),
                                   [this] { OnSave(); }));
    fileButtons->addWidget(picture(QStringLiteral("&Load"), 1484, kBitmapLoad, QStringLiteral("Load the symbol list"),
                                   [this] { OnLoad(); }));
    fileButtons->addWidget(picture(QStringLiteral("&Delete"), 1485, kBitmapDelete,
                                   QStringLiteral("Forget the symbol list"), [this] { OnDelete(); }));
    fileButtons->addWidget(picture(QStringLiteral("&Add..."), 1517, kBitmapAdd, QStringLiteral("Add a list file"),
                                   [this] { OnAdd(); }));
    // Enter closes the dialog wherever the focus is but on another button; it must not fall to
    // the first button of the dialog ("New" would add an empty row).
    QPushButton* close = button(QStringLiteral("&Close"), QString(), [this] { reject(); });
    close->setDefault(true);
    fileButtons->addWidget(close);
    layout->addLayout(fileButtons);

    auto touched = [this] {
        if (!m_loading)
            m_modified = true;
    };
    QAbstractItemModel* model = m_entries->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, touched);
    connect(model, &QAbstractItemModel::rowsRemoved, this, touched);
    connect(model, &QAbstractItemModel::rowsMoved, this, touched);
    connect(model, &QAbstractItemModel::dataChanged, this, touched);
}

bool CMyListsDlg::OnSave()
{
    const QString name = m_name->currentText();
    QStringList entries;
    for (int i = 0; i < m_entries->count(); ++i)
        entries << m_entries->item(i)->text();
    switch (SaveMyList(name, entries)) {
    case MyListSave::NoName:
        ShowInfoMessage(this, QStringLiteral("Please provide a name for your symbol list"));
        return false;
    case MyListSave::NotWritten:
        // The edits stay: the list is still modified and the name is not recorded.
        ShowMessageBox(this, QStringLiteral("The symbol list could not be saved to\n%1").arg(MyListFilePath(name)),
                       QMessageBox::Warning, QMessageBox::Ok);
        return false;
    case MyListSave::Saved:
        break;
    }
    if (m_name->findText(name, Qt::MatchFixedString) < 0)
        m_name->addItem(name);
    m_modified = false;
    return true;
}

bool CMyListsDlg::SaveChangesFirst()
{
    if (!m_modified)
        return true;
    if (AskYesNo(this, QStringLiteral("Do you want to save your changes?")))
        return OnSave();
    m_modified = false;
    return true;
}

void CMyListsDlg::LoadNamed()
{
    m_loading = true;
    m_entries->clear();
    for (const QString& line : ReadMyListLines(m_name->currentText())) {
        auto* item = new QListWidgetItem(line);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        m_entries->addItem(item);
    }
    m_loading = false;
    m_modified = false;
}

void CMyListsDlg::OnLoad()
{
    if (SaveChangesFirst())
        LoadNamed();
}

void CMyListsDlg::OnDelete()
{
    if (!AskYesNo(this, QStringLiteral("Are you sure you want to delete this symbol list and all related contents?")))
        return;
    m_loading = true;
    m_entries->clear();
    m_loading = false;
    const QString name = m_name->currentText();
    ForgetKnownMyList(name);
    const int index = m_name->findText(name, Qt::MatchFixedString);
    if (index >= 0)
        m_name->removeItem(index);
    m_name->setEditText(QString());
    m_modified = false;
}

void CMyListsDlg::OnAdd()
{
    if (!SaveChangesFirst())
        return;
    CMyFileDialog dialog(this, QStringLiteral("Add"), MyListsFolder(), QStringLiteral("All Files (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.m_profileKey = QStringLiteral("MyLists");
    dialog.LoadLastFolder(dialog.m_profileKey);
    if (dialog.DoModalRemember() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    AddListFile(dialog.selectedFiles().front());
}

void CMyListsDlg::AddListFile(const QString& path)
{
    AddKnownMyList(path);
    if (m_name->findText(path, Qt::MatchFixedString) < 0)
        m_name->addItem(path);
    m_name->setCurrentIndex(m_name->findText(path, Qt::MatchFixedString));
    LoadNamed();
}

void CMyListsDlg::done(int result)
{
    // Close, Escape and Enter all ask first; a save that fails keeps the dialog open.
    if (!SaveChangesFirst())
        return;
    QDialog::done(result);
}
