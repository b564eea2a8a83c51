#pragma once
// The projection settings dialog ("Properties"): display options, the bar source and custom
// base price, the level list, and the level profiles kept under style names.

#include "pricereach_study.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QTreeWidget;

namespace pricereach {

class ProjectionDialog : public QDialog {
public:
    // intervalEditable: the feed lets the study choose its own interval.
    ProjectionDialog(QWidget* parent, const ProjectionSettings& settings, bool intervalEditable,
                     QSettings& profile);
    // The edited settings (valid after OK).
    const ProjectionSettings& Result() const { return m_settings; }

    void AddLevel();
    void UpdateLevel();
    void RemoveLevel();
    void SaveProfile();
    void LoadProfile();
    void DeleteProfile();

    void done(int result) override;

private:
    ProjectionLevel FieldLevel() const;
    void ShowLevels(int selectIndex = -1);
    void OnRowSelected();

    ProjectionSettings m_settings;
    QSettings& m_profile;
    QLineEdit* m_interval = nullptr;
    QComboBox* m_source = nullptr;
    QLineEdit* m_custom = nullptr;
    QLabel* m_customLabel = nullptr;
    QCheckBox* m_showLabels = nullptr;
    QCheckBox* m_showPrices = nullptr;
    QCheckBox* m_showPercent = nullptr;
    QCheckBox* m_showNameTag = nullptr;
    QButtonGroup* m_align = nullptr;
    QTreeWidget* m_list = nullptr;
    QLineEdit* m_percent = nullptr;
    QComboBox* m_color = nullptr;
    QComboBox* m_thickness = nullptr;
    QLineEdit* m_nameTag = nullptr;
    QComboBox* m_styles = nullptr;
};

} // namespace pricereach
