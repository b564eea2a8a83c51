#pragma once
// The list dialogs of the sheet imports: Quick Symbol Import (typed symbols), Import Hotlist
// (one of the server's top lists), Import Option Chain (an underlying and its filters) and Import
// Symbol Set (an industry group from the feed's sectors). Each remembers its import type in the
// profile; controls carry their dialog ids as object names.

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class CDataFeed;
class CSymbolListRequest;

// Import types the dialogs return.
enum SheetImportType { kImportNewOptionSheet = 1, kImportNewQuoteSheet = 2, kImportInsert = 3,
                       kImportReplace = 4 };

class CQuickSymbolImportDlg : public QDialog {
public:
    enum { IDC_SYMBOLS = 1025, IDC_REPLACE = 1214, IDC_INSERT = 1215, IDC_FROM_SHEET = 1290 };
    // sheetSymbols gives the current sheet's symbols as edit text (bool: the edit holds text).
    CQuickSymbolImportDlg(QWidget* parent, std::function<std::string(bool)> sheetSymbols);
    void accept() override;

    std::string m_text;   // trimmed, on OK
    int m_type = kImportInsert;

private:
    QPlainTextEdit* m_edit;
    QRadioButton* m_replace;
    QRadioButton* m_insert;
};

class CImportHotlistDlg : public QDialog {
public:
    enum { IDC_LIST = 1027, IDC_NEW_QUOTE = 1216, IDC_REPLACE = 1214, IDC_INSERT = 1215 };
    CImportHotlistDlg(QWidget* parent, const QStringList& names);
    void accept() override;

    QString m_name;
    int m_type = kImportNewQuoteSheet;

private:
    QListWidget* m_list;
    QRadioButton* m_buttons[3];
};

class CImportOptionChainDlg : public QDialog {
public:
    enum { IDC_SYMBOL = 1255, IDC_MONTH = 1222, IDC_STRIKE_MIN = 1220, IDC_STRIKE_MAX = 1221,
           IDC_TYPE = 1223, IDC_REPLACE = 1214, IDC_INSERT = 1215, IDC_NEW_OPTION = 1218,
           IDC_NEW_QUOTE = 1219 };
    // fixedMode: the sheet replaces its own rows (the radio buttons are off, the type is Replace).
    CImportOptionChainDlg(QWidget* parent, const QString& underlying, bool fixedMode);
    void accept() override;

    std::string m_request;   // "symbol,month,min,max,type"
    int m_type = kImportNewOptionSheet;

private:
    QLineEdit* m_symbol;
    QComboBox* m_month;
    QLineEdit* m_min;
    QLineEdit* m_max;
    QComboBox* m_optionType;
    QRadioButton* m_buttons[4];
    bool m_fixed;
};

class CImportSymbolSetDlg : public QDialog {
public:
    enum { IDC_TREE = 1213, IDC_NEW_QUOTE = 1216, IDC_REPLACE = 1214, IDC_INSERT = 1215 };
    // The tree fills while the dialog is open: the feed's sectors first, then the industries of
    // each sector as their answers come in.
    CImportSymbolSetDlg(QWidget* parent, CDataFeed* feed);
    ~CImportSymbolSetDlg() override;
    void accept() override;
    // True while a sector or industry list is still awaited.
    bool IsLoading() const;

    QString m_industry;
    int m_type = kImportNewQuoteSheet;

private:
    void Poll();
    void AddSectors(const std::vector<std::string>& names);

    CDataFeed* m_feed;
    QTreeWidget* m_tree;
    QRadioButton* m_buttons[3];
    QTimer m_poll;
    QElapsedTimer m_started;
    std::unique_ptr<CSymbolListRequest> m_sectors;
    std::vector<std::pair<QTreeWidgetItem*, std::unique_ptr<CSymbolListRequest>>> m_industries;
};
