#pragma once
// My Lists: the user's named symbol lists, one symbol per line, their names kept in the profile
// section "MyLists" ("Count", "List%d"). A relative name lives in the user's lists folder.

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;

// The text without its carriage-return, line-feed and tab characters.
QString CleanListLine(const QString& text);
// The user's lists folder ("MyLists" in the user folder).
QString MyListsFolder();
// The file of a list name: relative names are resolved in the user's lists folder.
QString MyListFilePath(const QString& name);
void WriteKnownMyLists(const QStringList& names);
// Appends a name unless held already (case-insensitive); true when it was added.
bool AddKnownMyList(const QString& name);
// Removes the first case-insensitive match.
void ForgetKnownMyList(const QString& name);

// The dialog's Load: every line cleaned, in file order; empty when the file cannot be read.
QStringList ReadMyListLines(const QString& name);
enum class MyListSave { Saved, NoName, NotWritten };
// Writes the entries and records the name. NotWritten leaves the profile as it was.
MyListSave SaveMyList(const QString& name, const QStringList& entries);

// The scanner's reading: cleaned lines, a line whose trimmed text repeats an earlier entry
// (case-insensitive) skipped. Nothing is added when the file cannot be read.
void LoadMyListFile(const QString& path, QStringList* symbols);
// The file of a scan list named by a workspace, or empty when it may not be read: only files in
// the user's lists folder, or lists the user registered in My Lists.
QString ScanListFilePath(const QString& name);

// The modal "My Lists" editor.
class CMyListsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMyListsDlg(QWidget* parent);
    bool IsModified() const { return m_modified; }
    QComboBox* NameBox() const { return m_name; }
    QListWidget* Entries() const { return m_entries; }

    bool OnSave();
    void OnLoad();
    void OnDelete();
    void OnAdd();
    void AddListFile(const QString& path);
    void done(int result) override;

private:
    bool SaveChangesFirst();
    void LoadNamed();

    QComboBox* m_name;
    QListWidget* m_entries;
    bool m_modified = false;
    bool m_loading = false;
};
