#pragma once
// Small windows the chart opens over its own data: the Overlay Symbols page (the symbol tier
// table), Cursor Window Properties and the chart's line list ("Lines"). None keeps data of its
// own beyond its life. Controls carry their dialog ids as object names.

#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "util/log_font.h"

class CChartDoc;
class CChartStudy;
class CLtTool;
class CLtView;
class CColorButton;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// The Overlay Symbols page of the chart property sheet: edits COverlaySymbolTable directly and
// saves it as each change is made (Add, Remove, either Clear, Save Defaults). Leaving the page,
// by OK or Cancel, writes nothing: a file the user did not change stays as it is.
class DlgAutoTier final : public QWidget {
    Q_OBJECT
public:
    explicit DlgAutoTier(QWidget* parent = nullptr, const QString& symbol = QString());
    ~DlgAutoTier() override;

    void OnAdd();
    void OnRemove();
    void OnClearSecondary();
    void OnClearTertiary();
    void OnSaveDefaults();
    void SortByColumn(int column);
    QTreeWidget* List() const { return m_list; }

private:
    void FillList();
    int SelectedEntry() const;
    // The one place the page saves the table, as the user changes it.
    void SaveChangedTable();
    QTreeWidget* m_list;
    QLineEdit *m_symbol, *m_secondary, *m_tertiary, *m_defaultSecondary, *m_defaultTertiary;
    std::vector<int> m_order;   // table indices in list order
};

class CCursorWindowPropsDlg final : public QDialog {
    Q_OBJECT
public:
    CCursorWindowPropsDlg(const LogFont& font, uint32_t text, uint32_t background,
                          const std::vector<CChartStudy*>& studies, QWidget* parent = nullptr);
    void accept() override;
    void SetSampleFont(const LogFont& font);

    LogFont m_font;
    uint32_t m_text, m_background;

private:
    std::vector<CChartStudy*> m_studies;
    QLabel* m_sample;
    CColorButton *m_textButton, *m_backButton;
    QTreeWidget* m_list;
};

class CLinesDlg final : public QDialog {
    Q_OBJECT
public:
    CLinesDlg(CChartDoc* doc, CLtView* view, QWidget* parent = nullptr);
    ~CLinesDlg() override;
    void OnPreferences();
    void OnRemove();
    void SortByColumn(int column);
    QTreeWidget* List() const { return m_list; }

private:
    void FillList();
    CChartDoc* m_doc;
    CLtView* m_view;
    QTreeWidget* m_list;
    std::vector<CLtTool*> m_rows;   // tools in list order
};

// The entry points the chart's commands call (the chart view's "Lines" command, the cursor
// window's Properties, the property sheet's Overlay Symbols page).
void RunLinesDialog(QWidget* parent, CChartDoc* doc);
bool RunCursorWindowPropsDialog(QWidget* parent, LogFont* font, uint32_t* text, uint32_t* background,
                                const std::vector<CChartStudy*>& studies);
QWidget* MakeOverlaySymbolsPage(QWidget* parent, const QString& symbol);
