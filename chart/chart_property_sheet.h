#pragma once
// CChartPropertySheet: the chart's preferences in one modal sheet. "Chart Properties" edits the
// primary chart, the two overlay charts and the title options; "Overlay Symbols" edits the
// overlay-symbol table and the two overlay charts. Pages read the document when built and write
// it back, in page order, when the user confirms.

#include <QDialog>
#include <functional>

#include "util/log_font.h"

class CChartDoc;
class QTabWidget;

class CChartPropertyPage;

class CChartPropertySheet : public QDialog {
    Q_OBJECT
public:
    // "Chart Properties": pages 1 to 4.
    CChartPropertySheet(QWidget* parent, CChartDoc* doc);
    // "Overlay Symbols": the overlay table page for the symbol, then pages 2 and 3.
    CChartPropertySheet(QWidget* parent, CChartDoc* doc, const QString& symbol);

    QTabWidget* Tabs() const { return m_tabs; }
    // Writes every page back (what OK does).
    void ApplyPages();

    // The font chooser "&Font..." opens; tests replace it. True when a font was chosen.
    using FontChooser = std::function<bool(QWidget* parent, LogFont* font)>;
    static FontChooser& ChooseFont();

    void accept() override;

private:
    void Build(bool overlayForm, const QString& symbol);
    CChartDoc* m_doc;
    QTabWidget* m_tabs = nullptr;
    std::vector<CChartPropertyPage*> m_pages;
};
