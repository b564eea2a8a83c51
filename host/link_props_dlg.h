#pragma once
// "Link Properties": edits a link tile's title, text, target, author mode, picture, font and
// colour. The caller fills the public fields and reads them back after OK.

#include <QDialog>
#include <QString>
#include <cstdint>

#include "util/log_font.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;

// The tile pictures 0 to 13 (14 is "no picture"), 32 x 32.
QPixmap LinkTilePicture(int index);

class CLinkPropsDlg : public QDialog {
    Q_OBJECT
public:
    CLinkPropsDlg(int kind, QWidget* parent = nullptr);

    QString m_title, m_text, m_path;
    bool m_authorMode = true;
    int m_image = 14;
    LogFont m_font;
    uint32_t m_color = 0;

    // Puts the fields into the controls (exec does it first).
    void LoadFields();
    int exec() override;
    void accept() override;
    QListWidget* Pictures() const { return m_pictures; }
    QLineEdit* TitleEdit() const { return m_titleEdit; }
    QWidget* Preview() const { return m_preview; }

private:
    void UpdateSample();
    QCheckBox* m_author;
    QLineEdit* m_titleEdit;
    QLineEdit* m_textEdit;
    QLineEdit* m_pathEdit;
    QListWidget* m_pictures;
    QLabel* m_sample;
    QWidget* m_preview;
};
