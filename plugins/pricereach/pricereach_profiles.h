#pragma once
// Level profiles: whole level lists stored under a style name in the module's own settings file,
// and the level list's column layout.

#include "pricereach_study.h"

#include <QList>
#include <QSettings>
#include <QStringList>
#include <vector>

namespace pricereach {

class ProfileStore {
public:
    explicit ProfileStore(QSettings& settings) : m_settings(settings) {}
    QStringList Names() const;
    // The name's levels replace what it held; the name joins the list unless a name equal to it
    // in any letter case is there already. False (nothing written) for an empty name.
    bool Save(const QString& name, const std::vector<ProjectionLevel>& levels);
    // False, levels untouched, when no stored name equals it (any case).
    bool Load(const QString& name, std::vector<ProjectionLevel>* levels) const;
    // Takes the name out of the list; its levels stay in the file.
    void Delete(const QString& name);

private:
    void WriteNames(const QStringList& names);
    QString SectionOf(const QString& name) const;
    QSettings& m_settings;
};

struct ColumnLayout {
    QList<int> order;
    QList<int> widths;
};
void SaveColumnLayout(QSettings& settings, const ColumnLayout& layout);
// Empty unless three columns were stored.
ColumnLayout LoadColumnLayout(QSettings& settings);

} // namespace pricereach
