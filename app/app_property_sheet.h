#pragma once
// CAppPropertySheet: the application's preferences in four pages ("Misc", "Save/Load",
// "Publishing", "Palette"). The first three read the preference record when the sheet opens and
// write it back, saved, on OK; the palette page edits the program-wide palette and saves it after
// every change.

#include <QDialog>
#include <cstdint>
#include <functional>
#include <vector>

#include "framework/shell_hooks.h"   // DisplayPropertyBroadcastHook, set by the plug-in host
#include "util/log_font.h"

class CColorButton;
class CColorFieldWnd;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTabWidget;

// The rules OK applies to what was typed.
int ClampMruFiles(int typed);          // below 0: 4; above 10: 10
int ClampServerTimeout(int typed);     // 1..300, else 10
int ClampMarkerSize(int typed, int fallback);   // below 1: fallback

class CAppPropertyPage1 : public QWidget {
    Q_OBJECT
public:
    explicit CAppPropertyPage1(QWidget* parent = nullptr);
    void OnOK();
    void ChooseFont();

    QLineEdit* m_mruFiles;        // 1049
    QComboBox* m_sisCom;          // 1084
    QComboBox* m_sisReceive;      // 1085
    QComboBox* m_sisSend;         // 1087
    QRadioButton* m_withInterval; // 1608
    QRadioButton* m_withSymbol;   // 1609
    QLabel* m_sample;             // 1048
    QCheckBox* m_autoReconnect;   // 1183
    QLineEdit* m_serverTimeout;   // 1184
    CColorButton* m_bgBadConn;    // 1190
    QCheckBox* m_denoteBadConn;   // 1191
    QCheckBox* m_autoLogon;       // 1017
    QCheckBox* m_savePassword;    // 1018
    QCheckBox* m_removeTemp;      // 1180
    QCheckBox* m_confirmWindow;   // 1315
    QCheckBox* m_confirmWorkspace;// 1316
    QCheckBox* m_confirmColumn;   // 1371
    QCheckBox* m_questionableBad; // 1384
    QCheckBox* m_hideIsland;      // 1425
    QCheckBox* m_dontUpdateBar;   // 1534
    QCheckBox* m_removeCorpActs;  // 1575
    LogFont m_font;
};

class CAppPropertyPage2 : public QWidget {
    Q_OBJECT
public:
    explicit CAppPropertyPage2(QWidget* parent = nullptr);
    void OnOK();

    QCheckBox* m_enable;     // 1355
    QLineEdit* m_rate;       // 1049
    QLineEdit* m_userDir;    // 1357
};

class CAppPropertyPage3 : public QWidget {
    Q_OBJECT
public:
    explicit CAppPropertyPage3(QWidget* parent = nullptr);
    void OnOK();

    QLineEdit* m_width;      // 1049
    QLineEdit* m_height;     // 1379
    QCheckBox* m_show;       // 1305
};

class CAppPropertyPage4 : public QWidget {
    Q_OBJECT
public:
    explicit CAppPropertyPage4(QWidget* parent = nullptr);

    void ApplyRgb();
    void ApplyHsl();
    void Add();
    void Modify();
    void Remove();
    void MoveUp();
    void MoveDown();
    void RestoreDefaults();
    std::vector<uint32_t> Colors() const;

    CColorFieldWnd* m_field;
    QLineEdit* m_red;        // 1001
    QLineEdit* m_green;      // 1005
    QLineEdit* m_blue;       // 1004
    QLineEdit* m_hue;        // 1008
    QLineEdit* m_lightness;  // 1006
    QLineEdit* m_saturation; // 1007
    QListWidget* m_list;     // 1027

private:
    void OnFieldChanged(uint32_t color);
    void SetFieldColor(uint32_t color);
    void AddItem(uint32_t color, int at = -1);
    // The program-wide palette follows the list and is saved after every change.
    void Store();
};

class CAppPropertySheet : public QDialog {
    Q_OBJECT
public:
    explicit CAppPropertySheet(QWidget* parent = nullptr);
    void accept() override;

    QTabWidget* m_tabs;
    CAppPropertyPage1* m_page1;
    CAppPropertyPage2* m_page2;
    CAppPropertyPage3* m_page3;
    CAppPropertyPage4* m_page4;
};
