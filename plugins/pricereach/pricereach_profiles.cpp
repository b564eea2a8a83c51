#include "pricereach_profiles.h"

#include "util/numbered_list.h"

namespace pricereach {

namespace {
const QString kSection = QStringLiteral("RetracementProfile");

QString Key(const QString& section, const QString& key) { return section + QLatin1Char('/') + key; }

// How many entries of a counted list of the file to read: never past those the section holds,
// whatever its count says.
int ListLength(QSettings& settings, const QString& section, const QString& countKey, const QString& itemPrefix)
{
    const int count = settings.value(Key(section, countKey), 0).toInt();
    settings.beginGroup(section);
    const QStringList keys = settings.childKeys();
    settings.endGroup();
    return HeldListLength(count, keys, itemPrefix);
}

QList<int> ParseNumbers(const QString& text)
{
    QList<int> out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << part.trimmed().toInt();
    return out;
}

QString JoinNumbers(const QList<int>& numbers)
{
    QStringList parts;
    for (int n : numbers)
        parts << QString::number(n);
    return parts.join(QLatin1Char(','));
}
} // namespace

QStringList ProfileStore::Names() const
{
    // Every command starts here: the store keeps nothing in memory, so a style another instance
    // of the program saved while the dialog was open is seen.
    m_settings.sync();
    QStringList names;
    const int count = ListLength(m_settings, kSection, QStringLiteral("Count"), QStringLiteral("RpName"));
    for (int i = 0; i < count; ++i)
        names << m_settings.value(Key(kSection, QStringLiteral("RpName%1").arg(i))).toString();
    return names;
}

QString ProfileStore::SectionOf(const QString& name) const
{
    // Levels are written under the name as typed, so a name in another letter case keeps levels
    // of its own; one that has none reads those of the stored name it matches.
    const QString typed = kSection + name;
    if (m_settings.contains(Key(typed, QStringLiteral("RetracementItems"))))
        return typed;
    for (const QString& stored : Names())
        if (stored.compare(name, Qt::CaseInsensitive) == 0)
            return kSection + stored;
    return typed;
}

void ProfileStore::WriteNames(const QStringList& names)
{
    // Names beyond the new count are left as they are, as the list is read by its count.
    m_settings.setValue(Key(kSection, QStringLiteral("Count")), int(names.size()));
    for (int i = 0; i < names.size(); ++i)
        m_settings.setValue(Key(kSection, QStringLiteral("RpName%1").arg(i)), names[i]);
}

bool ProfileStore::Save(const QString& name, const std::vector<ProjectionLevel>& levels)
{
    if (name.isEmpty())
        return false;
    QStringList names = Names();
    if (!names.contains(name, Qt::CaseInsensitive)) {
        names << name;
        WriteNames(names);
    }
    const QString section = kSection + name;
    m_settings.setValue(Key(section, QStringLiteral("RetracementItems")), int(levels.size()));
    for (size_t i = 0; i < levels.size(); ++i) {
        const ProjectionLevel& l = levels[i];
        m_settings.setValue(Key(section, QStringLiteral("RI%1").arg(i)),
                            QStringLiteral("%1,%2,%3,%4")
                                .arg(qulonglong(l.color))
                                .arg(l.thickness)
                                .arg(l.percent, 0, 'g', 6)
                                .arg(QString::fromStdString(l.nameTag)));
    }
    m_settings.sync();
    return true;
}

bool ProfileStore::Load(const QString& name, std::vector<ProjectionLevel>* levels) const
{
    if (!Names().contains(name, Qt::CaseInsensitive))
        return false;
    const QString section = SectionOf(name);
    const int count = ListLength(m_settings, section, QStringLiteral("RetracementItems"), QStringLiteral("RI"));
    levels->clear();
    for (int i = 0; i < count; ++i) {
        const QString value = m_settings.value(Key(section, QStringLiteral("RI%1").arg(i))).toString();
        if (value.isEmpty())
            continue;
        if (std::optional<ProjectionLevel> level = ParseLevel(value.toStdString()))
            levels->push_back(*level);
    }
    return true;
}

void ProfileStore::Delete(const QString& name)
{
    QStringList names = Names();
    names.removeIf([&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
    WriteNames(names);
    m_settings.sync();
}

void SaveColumnLayout(QSettings& settings, const ColumnLayout& layout)
{
    settings.setValue(QStringLiteral("DlgSettings/LcColCount"), int(layout.widths.size()));
    settings.setValue(QStringLiteral("DlgSettings/LcOrderProfile"), JoinNumbers(layout.order));
    settings.setValue(QStringLiteral("DlgSettings/LcWidthProfile"), JoinNumbers(layout.widths));
    settings.sync();
}

ColumnLayout LoadColumnLayout(QSettings& settings)
{
    if (settings.value(QStringLiteral("DlgSettings/LcColCount"), 0).toInt() != 3)
        return {};
    ColumnLayout layout{ParseNumbers(settings.value(QStringLiteral("DlgSettings/LcOrderProfile")).toString()),
                        ParseNumbers(settings.value(QStringLiteral("DlgSettings/LcWidthProfile")).toString())};
    if (layout.order.size() != 3 || layout.widths.size() != 3)
        return {};
    return layout;
}

} // namespace pricereach
