#pragma once

#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "framework/base_doc.h"
#include "framework/doc_template.h"

class QLabel;

// A stand-in document for the shell's tests, which run without the subsystems that install the
// real ones: an empty window that takes part in linking like its type and keeps the lines of its
// workspace section as they were read, so a workspace saved meanwhile loses nothing.
class CStandInDoc : public CBaseDoc {
    Q_OBJECT
public:
    explicit CStandInDoc(const DocTemplateInfo& info);

    void Serialize(QIODevice& file, bool storing) override;
    void OnLinkChange(const QString& symbol, const QString& interval, int allSessions,
                      int symbolGroup, int intervalGroup, int force) override;

    QString Symbol() const { return m_symbol; }
    QString Interval() const { return m_interval; }
    int LinkChangeCount() const { return m_linkChanges; }
    const std::vector<std::string>& KeptLines() const { return m_keptLines; }

signals:
    void linkChanged();

private:
    const DocTemplateInfo& m_info;
    std::vector<std::string> m_keptLines;
    QString m_symbol;
    QString m_interval;
    int m_linkChanges = 0;
};

class CStandInView : public QWidget {
    Q_OBJECT
public:
    explicit CStandInView(CBaseDoc* doc, QWidget* parent = nullptr);
    CBaseDoc* GetDocument() const { return m_doc; }

private:
    void Refresh();
    CBaseDoc* m_doc;
    QLabel* m_label;
};

// Installs the stand-in for every document type (a test installs its real ones after).
void InstallStandInDocuments();

// For a test program's global environment: every type opens a stand-in from the first test on.
class StandInDocuments : public ::testing::Environment {
public:
    void SetUp() override { InstallStandInDocuments(); }
};
