#pragma once
// The small modal dialogs of the main frame: the auto-cycler rate, the option-pricing defaults,
// the feed's cache sizes, the About box and the window list. Each reads the preference record
// (or the feed) when it opens and writes it back, saved at once, only when OK passes its checks;
// a refused value is named in a message box and the dialog stays open.

#include <QDialog>
#include <QPixmap>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QRadioButton;
class QSpinBox;

class CAutoCyclerDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAutoCyclerDlg(QWidget* parent = nullptr);
    void accept() override;

    QLineEdit* m_rate;   // 1059
};

class CBlackScholesDlg : public QDialog {
    Q_OBJECT
public:
    explicit CBlackScholesDlg(QWidget* parent = nullptr);
    void accept() override;

    QLineEdit* m_interest;   // 1049, percent
    QLineEdit* m_margin;     // 1271, percent
    QRadioButton* m_useLast; // 1272
    QRadioButton* m_useMid;  // 1273
};

class CCachingPrefsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCachingPrefsDlg(QWidget* parent = nullptr);
    void accept() override;

    // The edits of the up-down boxes: a value out of range must reach OK's check and its
    // message instead of being bent silently into range.
    QLineEdit* m_bars;          // 1085, minutes
    QLineEdit* m_timeAndSales;  // 1086, minutes
    QLineEdit* m_hotList;       // 1050, items per list
    QLineEdit* m_formulaBars;   // 1049
};

// The picture of the splash window and the About box: "splash" on screens of 8 bits per pixel or
// fewer, else "HighColorSplash" or "splash". With no file named the built-in picture stands in
// (*builtIn set); a named file that does not load as a picture leaves none (a null pixmap): the
// brand named a picture, and another one shown in its place would hide the broken file.
QPixmap BrandSplashPicture(int screenDepth, bool* builtIn = nullptr);
// The built-in picture: the application's name on the brand's splash colours.
QPixmap BuiltInSplashPicture();
// The brand's copyright line with its "\n" escapes as line breaks.
QString BrandCopyrightText();
// The brand's splash colours on a window and its labels.
void ApplySplashColors(QWidget* window);

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids, each the object name of its control.
    enum ControlId : int { IDC_MAIL = 1139, IDC_WEB = 1140, IDC_VERSION = 1285, IDC_COPYRIGHT = 1286 };

    explicit CAboutDlg(QWidget* parent = nullptr);

    QLabel* m_picture;
    QLabel* m_version;     // IDC_VERSION
    QLabel* m_copyright;   // IDC_COPYRIGHT
    QLabel* m_mail;        // IDC_MAIL
    QLabel* m_web;         // IDC_WEB
    bool m_builtInPicture = false;
};

// "Windows...": every document window of the area; Activate brings the chosen one forward,
// Close Window closes it (with its own questions).
// Brings a window of the area to the front (a minimised one back to its size first): the Window
// menu's list and the Windows... dialog both activate through it.
void ActivateSubWindow(QMdiArea* area, QMdiSubWindow* window);

class CWindowListDlg : public QDialog {
    Q_OBJECT
public:
    CWindowListDlg(QMdiArea* area, QWidget* parent = nullptr);
    void Refill();
    void ActivateSelected();
    void CloseSelected();

    QListWidget* m_list;

private:
    QMdiArea* m_area;
};

