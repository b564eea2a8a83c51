/*
 * Provides a placeholder document and view for every document kind. The constructor turns on
 * linking as the template info says and, for a linked type, joins the symbol link hub and takes
 * its current symbol and interval. Serialize keeps each section line the base document does not
 * read, so a later save writes it back. OnLinkChange takes accepted symbols and intervals and
 * updates the views, and each view rebuilds its label when the document's viewsUpdated fires.
 */
#include "stand_in_doc.h"

#include <QLabel>
#include <QVBoxLayout>

#include "framework/symbol_link_hub.h"
#include "util/text_record.h"

CStandInDoc::CStandInDoc(const DocTemplateInfo& info) : m_info(info)
{
    EnableLinking(info.symbolLink, info.intervalLink);
    if (info.followsLinks) {
        if (CSymbolLinkHub* hub = GetSymbolLinkHub()) {
            hub->AddDocument(this);
            // A new linked window starts from the hub's current values.
            m_symbol = hub->CurrentSymbol();
            m_interval = hub->CurrentInterval();
        }
    }
}

void CStandInDoc::Serialize(QIODevice& file, bool storing)
{
    const std::string section = m_info.sectionName;
    if (storing) {
        WriteSectionOpen(file, section);
        for (const std::string& line : m_keptLines)
            WriteRecordLine(file, "%s\n", line);
        CBaseDoc::Serialize(file, true);
        WriteSectionClose(file, section);
        return;
    }
    // The opening line is the workspace reader's to check; a style file may lack it.
    std::string first;
    const qint64 start = file.pos();
    if (!TryReadRecordLine(file, first))
        return;
    // Without the opening line, seek back so that first line is read as section content and not
    // lost.
    if (!IsSectionOpen(first, section))
        file.seek(start);
    m_keptLines.clear();
    ReadSectionLines(file, section, [this, &file](const std::string& line) {
        // Lines the base document recognises are consumed there; every other line is kept in read
        // order.
        if (!ReadBaseKey(UpperKeyOfLine(line), line, file))
            m_keptLines.push_back(line);
    });
    AfterLoad();
}

void CStandInDoc::OnLinkChange(const QString& symbol, const QString& interval, int allSessions,
                                   int symbolGroup, int intervalGroup, int force)
{
    bool changed = false;
    // Empty values never overwrite the current ones, even when forced.
    if (IsSymbolLinkEnabled() && !symbol.isEmpty() && AcceptsLinkGroup(GetSymbolStatus(), symbolGroup, force)) {
        m_symbol = symbol;
        changed = true;
    }
    if (IsIntervalLinkEnabled() && !interval.isEmpty() && AcceptsLinkGroup(GetIntervalStatus(), intervalGroup, force)) {
        m_interval = interval;
        changed = true;
    }
    if (changed) {
        // Counts once per call, even when symbol and interval both change.
        ++m_linkChanges;
        UpdateAllViews(nullptr, 0);
        emit linkChanged();
    }
}

CStandInView::CStandInView(CBaseDoc* doc, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_label(new QLabel(this))
{
    m_label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    connect(doc, &CBaseDoc::viewsUpdated, this, &CStandInView::Refresh);
    Refresh();
}

void CStandInView::Refresh()
{
    auto* doc = qobject_cast<CStandInDoc*>(m_doc);
    QString text = m_doc->GetTitle();
    // The label shows only the title until a symbol arrives, e.g. "Chart\nABC  5".
    if (doc && !doc->Symbol().isEmpty())
        text += QStringLiteral("\n%1  %2").arg(doc->Symbol(), doc->Interval());
    m_label->setText(text);
}

void InstallStandInDocuments()
{
    // Each kind from 0 to kDocKindCount - 1 gets the same two factories.
    for (int k = 0; k < kDocKindCount; ++k)
        RegisterDocTypeFactories(
            DocKind(k), [](CDocTemplate* t) -> CBaseDoc* { return new CStandInDoc(t->Info()); },
            [](CBaseDoc* doc) -> QWidget* { return new CStandInView(doc); }, nullptr);
}
