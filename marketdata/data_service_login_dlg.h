#pragma once

// The data service's log-in dialog ("Tolvane 2000 Login"): user name, password, whether to keep
// the password, and the advanced settings (server, ports). Values live in the profile section
// "T7V"; the password lives in the desktop's secret store under "T7V", never in the profile.

#include "marketdata/rank_data_service.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;

class CDataServiceLoginDlg : public QDialog {
    Q_OBJECT
public:
    // The settings the dialog shows and, on OK, updates.
    CDataServiceLoginDlg(CDataServiceSettings& settings, QWidget* parent = nullptr);

    QString m_message;                        // shown in the caption after " - "
    std::vector<std::string> m_serverList;    // the login servers offered in the combo box

    // The secret store; tests put their own in.
    std::function<std::optional<QString>(const QString& key)> readSecret;
    std::function<bool(const QString& key, const QString& secret)> writeSecret;
    std::function<bool(const QString& key)> deleteSecret;

    static constexpr const char* kSection = "T7V";
    static constexpr const char* kSecretKey = "T7V";

    // Fills the controls (done by exec(); tests call it to look at the dialog without running it).
    void Populate();

public slots:
    void accept() override;
    int exec() override;

private:
    void updateAdvanced();

    CDataServiceSettings& m_settings;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QCheckBox* m_savePassword;
    QCheckBox* m_useAdvanced;
    QComboBox* m_server;
    QLineEdit* m_serverPort;
    QLineEdit* m_controlLocal;
    QLineEdit* m_tcpLocal;
    bool m_populated = false;
};

// The service's log-in prompt: runs the dialog modally over the parent.
CRankDataService::LoginPrompt MakeDataServiceLoginPrompt(QWidget* parent);
