#pragma once
// "Line Tool Properties": one page for a tool being edited, or all four pages for the defaults
// of new tools. A tool is edited through a copy: Cancel leaves it as it was, OK and Apply put
// the copy's look into it. In defaults mode each page saves its kinds' settings sections.

#include <QDialog>
#include <memory>
#include <vector>

#include "studies/line_tool.h"

class QTabWidget;
class CLtPage;

class CLtPropertySheet : public QDialog {
public:
    // tool null: the defaults of every kind.
    CLtPropertySheet(QWidget* parent, CLtTool* tool);
    ~CLtPropertySheet() override;
    void accept() override;   // OK: the pages are written back first

    // The titles of the pages, in order (tests).
    QStringList PageTitles() const;
    QTabWidget* Tabs() const { return m_tabs; }
    // The copy the pages edit (null in defaults mode).
    CLtTool* WorkingCopy() const { return m_copy.get(); }
    // Writes the pages back: into the tool, or into the settings in defaults mode.
    void Apply();
    bool Applied() const { return m_applied; }

private:
    CLtTool* m_tool;
    std::unique_ptr<CLtTool> m_copy;
    QTabWidget* m_tabs;
    std::vector<CLtPage*> m_pages;
    bool m_applied = false;
};

// Runs the sheet modally on a tool; 1 when the tool was changed.
int RunLineToolSheet(QWidget* parent, CLtTool* tool);
// Makes CLtTool::EditProperties open the sheet.
void InstallLineToolSheet();
