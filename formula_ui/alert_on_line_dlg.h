#pragma once
// CAddAlertOnLineDlg ("Add Alert on Line"): sets up an alert on a drawn chart line — direction,
// sound, list colours, auto reset and description; the symbol and the line (its kind and
// description) are shown, not edited. The description doubles as the alert-profile key, shared
// with the Add/Edit Alert dialog. The caller sets the public fields, runs the dialog and reads
// them back after OK.

#include <QDialog>
#include <QPushButton>
#include <QString>
#include <cstdint>

class CColorButton;
class CRecentList;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// The image of a line kind in the line button's strip (kinds 1-5 images 0-4, kind 6 image 6,
// kind 7 image 5, any other image 0).
int LineKindImage(int kind);

// The button that shows the line: its kind's image at the left and its description beside it.
class CLineKindButton : public QPushButton {
    Q_OBJECT
public:
    explicit CLineKindButton(QWidget* parent = nullptr) : QPushButton(parent) {}
    int m_kind = 0;
    QString m_description;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CAddAlertOnLineDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAddAlertOnLineDlg(QWidget* parent);
    ~CAddAlertOnLineDlg() override;

    bool m_useSavedDefaults = false;
    uint32_t m_fgColor = 0;
    uint32_t m_bgColor = 0xFFFFFF;
    QString m_sound;
    QString m_description;
    QString m_symbol;
    int m_direction = 1;    // 1 at or above, 2 at or below
    bool m_autoReset = false;
    int m_lineKind = 0;
    QString m_lineDescription;
    // Shown above the fields when not empty: why the alert, as the line is drawn, cannot fire.
    QString m_notice;

    void InitDialog();
    // The first show fills the fields and centres the window over its parent at the size they
    // give it.
    void setVisible(bool visible) override;
    void accept() override;
    void OnSaveProfile();
    void OnLoadProfile();
    void OnDeleteProfile();

private:
    void SelectSound(const QString& sound);

    bool m_initialised = false;
    bool m_centred = false;
    CRecentList* m_recentSounds;
    CColorButton* m_fgButton;
    CColorButton* m_bgButton;
    QComboBox* m_soundCombo;
    QComboBox* m_descriptionCombo;
    QLineEdit* m_symbolEdit;
    QComboBox* m_directionCombo;
    QCheckBox* m_autoResetCheck;
    CLineKindButton* m_lineButton;
    QLabel* m_noticeLabel;
};
