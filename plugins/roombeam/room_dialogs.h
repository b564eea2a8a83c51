#pragma once
// The room window's dialogs: the directory's room list, the room name, the access list editor
// and the user's display settings.

#include "room_access_list.h"
#include "room_connections.h"
#include "room_settings.h"

#include <QDialog>
#include <array>
#include <memory>

class QCheckBox;
class QFileDialog;
class QString;
class QCloseEvent;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace roombeam {

// The open dialog of a sound's Browse: wave files, starting in the folder last browsed (the
// sounds folder at first) with the sound's current file name filled in.
void PrepareWaveDialog(QFileDialog& dlg, const QString& current);

class CJoinRoomDlg : public QDialog {
public:
    CJoinRoomDlg(QWidget* parent, const std::string& directoryHost, unsigned short directoryPort);
    ~CJoinRoomDlg() override;
    QTreeWidget* List() const { return m_list; }
    const std::string& RoomName() const { return m_roomName; }
    const std::string& HostAddress() const { return m_host; }
    int Port() const { return m_port; }
    void accept() override;

private:
    QTreeWidget* m_list;
    CRoomListPort m_listPort;
    std::string m_roomName, m_host;
    int m_port = 0;
};

class CHostRoomDlg : public QDialog {
public:
    CHostRoomDlg(QWidget* parent, const std::string& roomName);
    const std::string& RoomName() const { return m_roomName; }
    QLineEdit* Edit() const { return m_edit; }
    void accept() override;

private:
    QLineEdit* m_edit;
    std::string m_roomName;
};

class CUserAuthorizationDlg : public QDialog {
public:
    // Edits list in place; the flag, the global set and the path are handed back on Close.
    CUserAuthorizationDlg(QWidget* parent, AccessList& list, bool unrestricted, std::uint32_t global,
                          const std::string& userFile);
    ~CUserAuthorizationDlg() override;
    bool UnrestrictedAccess() const { return m_unrestrictedResult; }
    std::uint32_t GlobalPermissions() const { return m_globalResult; }
    const std::string& UserFile() const { return m_userFile; }
    bool Modified() const { return m_modified; }

    // Controls, by their role.
    QCheckBox* Unrestricted() const { return m_unrestricted; }
    QLineEdit* NameEdit() const { return m_name; }
    QTreeWidget* List() const { return m_list; }
    QCheckBox* UserBox(int i) const { return m_user[std::size_t(i)]; }
    QCheckBox* GlobalBox(int i) const { return m_global[std::size_t(i)]; }
    void Add();
    void Remove();
    bool Load(const QString& path);
    bool Save(const QString& path);
    // The file a save goes to; empty when the user cancels. Tests replace it.
    std::function<QString(bool forSaving)> chooseFile;
    // Shows a failure to the user (a message box). Tests replace it.
    std::function<void(const QString&)> reportFailure;
    void accept() override;

protected:
    // The caption's close box closes as Close does.
    void closeEvent(QCloseEvent* event) override;

private:
    void Rebuild();
    void WriteRow(QTreeWidgetItem* item, const AccessListEntry& entry);
    void ApplyEnabling();
    void ShowSelected();
    void UserBoxClicked(int i);
    AccessListEntry* Selected() const;

    AccessList& m_accessList;
    QCheckBox* m_unrestricted;
    QLineEdit* m_name;
    QTreeWidget* m_list;
    std::array<QCheckBox*, 4> m_user{}, m_global{};
    bool m_modified = false;
    bool m_unrestrictedResult;
    std::uint32_t m_globalResult;
    std::string m_userFile;
};

class CRoomSettingsDlg : public QDialog {
public:
    CRoomSettingsDlg(QWidget* parent, const RoomSettings& settings);
    const RoomSettings& Result() const { return m_settings; }
    void accept() override;

private:
    void RefreshFormats();
    RoomSettings m_settings;
    std::array<QCheckBox*, 8> m_flags{};
    QListWidget* m_formats;
    QComboBox* m_textColor;
    QTreeWidget* m_sounds;
};

} // namespace roombeam
