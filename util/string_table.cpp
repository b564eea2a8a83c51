#include "util/string_table.h"

#include <map>
#include <mutex>

namespace {
std::mutex& TableMutex()
{
    static std::mutex m;
    return m;
}
std::map<int, QString>& Table()
{
    static std::map<int, QString> t;
    return t;
}
} // namespace

void RegisterStringTable(std::initializer_list<StringTableEntry> entries)
{
    std::lock_guard lock(TableMutex());
    for (const auto& e : entries)
        Table()[e.id] = QString::fromUtf8(e.text);
}

QString LoadResString(int id)
{
    std::lock_guard lock(TableMutex());
    const auto it = Table().find(id);
    return it == Table().end() ? QString() : it->second;
}
