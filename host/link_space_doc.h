#pragma once
// CLinkSpaceDoc: a thin window with a strip of tabs, each naming a workspace — its own list, or
// the files of the table of contents of the open workspace's folder. Its "[LinkSpace]" section
// keeps the title, the table-of-contents flag and the tabs.

#include <QObject>
#include <QStringList>
#include <memory>

#include "framework/base_doc.h"
#include "host/link_doc.h"

namespace LinkSpaceHint {
inline constexpr qint64 GetTabs = 16;   // CTabListHint to fill with the strip's tab names
inline constexpr qint64 ShowTab = 32;   // CTabNameHint: the tab to bring forward
} // namespace LinkSpaceHint

class CTabListHint : public QObject {
    Q_OBJECT
public:
    QStringList names;
};

class CTabNameHint : public QObject {
    Q_OBJECT
public:
    QString name;
};

class CLinkSpaceDoc : public CBaseDoc {
    Q_OBJECT
public:
    CLinkSpaceDoc();

    bool OnNewDocument() override;
    void OnCloseDocument() override;
    void Serialize(QIODevice& file, bool storing) override;
    void ShowTab(const QString& name);
    void ReplayPendingLayout();

    QString m_linkTitle = QStringLiteral("LinkSpace");
    QStringList m_tabs;     // as read; the strip holds the live list
    bool m_usingToc = false;

private:
    std::unique_ptr<CFrameLayoutHint> m_pendingLayout;
};
