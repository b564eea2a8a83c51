#pragma once
// CAddEditAlertDlg: edits one simple alert: a symbol with either a field alert (a quote field, a
// direction and a target) or a custom alert (a condition formula), with a sound, a description,
// list colours and the auto-reset flag. The description doubles as the key of the alert profiles
// ("AlertProfile.inf"), which Save, Load and Delete keep. The caller sets the public fields,
// runs the dialog and reads them back after OK.

#include <QDialog>
#include <QString>
#include <cstdint>

class CColorButton;
class CRecentList;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CAddEditAlertDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kCustomFieldData = 0xDEADBEEF;   // item data of the "Custom" row

    CAddEditAlertDlg(QWidget* parent, bool symbolLocked);
    ~CAddEditAlertDlg() override;

    uint32_t m_fgColor = 0;
    uint32_t m_bgColor = 0xFFFFFF;
    QString m_sound;
    QString m_description;
    QString m_target;
    QString m_symbol;       // qualified after OK
    QString m_formula;      // lines joined with CR LF
    bool m_custom = false;
    QString m_field;
    int m_direction = 1;    // 1 at or above, 2 at or below
    bool m_useSavedDefaults = false;
    bool m_autoReset = false;

    // Runs once, before the dialog is first shown (exec or show).
    void InitDialog();
    // The first show fills the fields and centres the window over its parent at the size they
    // give it.
    void setVisible(bool visible) override;
    void accept() override;

    void OnFieldChanged();    // the enabling rule
    void OnPreview();
    void OnBrowse();
    void OnBuilder();
    void OnSaveProfile();
    void OnLoadProfile();
    void OnDeleteProfile();

private:
    bool IsCustomRowSelected() const;
    // The field row whose text is the name, in any letter case (-1: none), from firstRow on.
    int FieldRow(const QString& name, int firstRow) const;
    void SelectSound(const QString& sound);

    bool m_symbolLocked;
    bool m_initialised = false;
    bool m_centred = false;
    CRecentList* m_recentSounds;
    QLineEdit* m_symbolEdit;
    QComboBox* m_fieldCombo;
    QComboBox* m_directionCombo;
    QLabel* m_directionLabel;
    QLineEdit* m_targetEdit;
    QLabel* m_targetLabel;
    QComboBox* m_soundCombo;
    CColorButton* m_fgButton;
    CColorButton* m_bgButton;
    QGroupBox* m_customGroup;
    QPlainTextEdit* m_formulaEdit;
    QPushButton* m_builder;
    QCheckBox* m_autoResetCheck;
    QComboBox* m_descriptionCombo;
};
