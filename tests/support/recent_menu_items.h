#pragma once
// What a window's menu ends with when it lists recent items (recent styles): a separator, then
// "&1 " and the newest entry, "&2 " and the next, with the commands 8700 onward.

#include <QAction>
#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include "util/command_ids.h"

namespace tq::test {

inline void expectRecentItemsAtEnd(const QList<QAction*>& items, const QStringList& newestFirst)
{
    const qsizetype first = items.size() - newestFirst.size();
    ASSERT_GE(first, 1);
    EXPECT_TRUE(items[first - 1]->isSeparator());
    for (qsizetype i = 0; i < newestFirst.size(); ++i) {
        EXPECT_EQ(items[first + i]->text().toStdString(), QStringLiteral("&%1 %2").arg(i + 1).arg(newestFirst[i]).toStdString());
        EXPECT_EQ(CommandIdOf(items[first + i]), 8700 + i);
    }
}

} // namespace tq::test
