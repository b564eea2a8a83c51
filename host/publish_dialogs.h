#pragma once
// The small dialogs of publishing: naming an image, where it went, the publishing server
// settings, naming a workspace, the modeless progress window of transfers, and the note sent with
// a workspace published to support. Controls carry their designed ids as object names.

#include <QDialog>
#include <QString>
#include <atomic>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// Cleared when a progress window is made, raised by its Cancel; long transfers watch it.
std::atomic<bool>& PublishCancelFlag();

class CPublishDlg : public QDialog {
    Q_OBJECT
public:
    CPublishDlg(QWidget* parent, const QString& windowTitle, const QString& imageName);
    QString ImageName() const { return m_name; }
    void accept() override;
private:
    QLineEdit* m_edit;
    QString m_name;
};

class CPublishCompleteDlg : public QDialog {
    Q_OBJECT
public:
    CPublishCompleteDlg(QWidget* parent, const QString& address);
private:
    QString m_address;
};

class CPublishingPrefsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPublishingPrefsDlg(QWidget* parent);
    void accept() override;
private:
    void UpdateEnabling();
    QCheckBox* m_useDefaults;
    QLineEdit *m_server, *m_login, *m_password, *m_baseDir;
    QList<QWidget*> m_custom;
};

class CPublishAsDlg : public QDialog {
    Q_OBJECT
public:
    CPublishAsDlg(QWidget* parent, const QString& name, const QString& title = QStringLiteral("Publish As"));
    QString Name() const { return m_name; }
    void accept() override;
private:
    QLineEdit* m_edit;
    QString m_name;
};

// "Create Room": the same name rule as Publish As.
class CCreateRoomDlg : public CPublishAsDlg {
    Q_OBJECT
public:
    explicit CCreateRoomDlg(QWidget* parent) : CPublishAsDlg(parent, {}, QStringLiteral("Create Room")) {}
};

// Modeless; shown at once. Cancel (and Escape) raises the cancel flag and leaves it open; the
// caller deletes it when the transfer ends. animationId -1: no animation.
class CRetrievingFileDlg : public QDialog {
    Q_OBJECT
public:
    CRetrievingFileDlg(QWidget* parent, const QString& title, int animationId = 0);
    void SetStatus(const QString& text);
    bool HasAnimation() const;
    void reject() override;
signals:
    void cancelRequested();
private:
    QLabel* m_status;
    QLabel* m_animation = nullptr;
};

class CPublishToSupportDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPublishToSupportDlg(QWidget* parent);
    QString Message() const { return m_message; }
    void accept() override;
private:
    QPlainTextEdit* m_edit;
    QString m_message;
};

inline constexpr const char* kBadPublishingName = "Please provide a valid publishing name (must not contain ~ or $)";
inline constexpr const char* kBadImageName = "Please provide a valid image name.";
