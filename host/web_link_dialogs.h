#pragma once
// The dialogs that name a web-link folder and a web link. Each keeps itself open with a message
// while a required field is empty.

#include <QDialog>
#include <QString>

class QLineEdit;

class CWebLinkFolderDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWebLinkFolderDlg(const QString& name = {}, QWidget* parent = nullptr);
    QString Name() const { return m_result; }
    QLineEdit* NameEdit() const { return m_name; }
    void accept() override;

private:
    QLineEdit* m_name;
    QString m_result;
};

class CWebLinkUrlDlg : public QDialog {
    Q_OBJECT
public:
    CWebLinkUrlDlg(const QString& name, const QString& address, QWidget* parent = nullptr);
    QString Name() const { return m_resultName; }
    QString Address() const { return m_resultAddress; }
    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* AddressEdit() const { return m_address; }
    void accept() override;

private:
    QLineEdit* m_name;
    QLineEdit* m_address;
    QString m_resultName, m_resultAddress;
};
