#include "formula_ui/color_rule_set_library.h"

#include <QComboBox>

#include "formula_ui/formula_panel.h"
#include "util/message_boxes.h"

namespace {

// Trimmed, so that a name typed with a stray blank finds the set it names.
std::string NameInCombo(const QComboBox* names) { return names->currentText().trimmed().toStdString(); }

bool WriteLibrary(QWidget* parent)
{
    if (CColorRulesMgr::Instance().Save())
        return true;
    ShowInfoMessage(parent, QStringLiteral("Can not save file: ") + CColorRulesMgr::DefaultPath());
    return false;
}

} // namespace

void FillColorRuleSetNames(QComboBox* names)
{
    names->clear();
    for (const auto& set : CColorRulesMgr::Instance().Sets())
        names->addItem(QString::fromStdString(set->m_name));
    names->setCurrentIndex(-1);
    names->setEditText({});
}

bool SaveColorRuleSetToLibrary(QWidget* parent, QComboBox* names, const CColorRuleSet& pageSet)
{
    const std::string name = NameInCombo(names);
    if (name.empty()) {
        ShowInfoMessage(parent, QStringLiteral("Provide a name (simple description of formula)"));
        return false;
    }
    CColorRulesMgr::Instance().ReplaceRuleSet(name, pageSet);
    // The set stays in the library for this session even when the file cannot take it.
    AddComboTextOnce(names, QString::fromStdString(name));
    return WriteLibrary(parent);
}

std::optional<CColorRuleSet> LoadColorRuleSetFromLibrary(const QComboBox* names)
{
    const std::string name = NameInCombo(names);
    if (name.empty())
        return std::nullopt;
    const CColorRuleSet* set = CColorRulesMgr::Instance().FindRuleSet(name);
    if (!set)
        return std::nullopt;
    return CColorRuleSet::CopyInEvaluationOrder(*set);
}

void DeleteColorRuleSetFromLibrary(QWidget* parent, QComboBox* names)
{
    const QString name = QString::fromStdString(NameInCombo(names));
    if (name.isEmpty())
        return;
    if (CColorRulesMgr::Instance().RemoveRuleSet(name.toStdString()))
        WriteLibrary(parent);
    const int row = FindLibraryNameRow(names, name);
    if (row >= 0)
        names->removeItem(row);
}
