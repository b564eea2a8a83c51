#include "profilebars_props_dlg.h"

#include "color_button.h"
#include "profilebars_wnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

bool RunProfileBarsProperties(QWidget* parent, ProfileBarsSettings& s)
{
    ProfileBarsSettings copy = s;
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("11000"));
    dlg.setWindowTitle(QStringLiteral("Market Profile Properties"));
    auto* top = new QVBoxLayout(&dlg);
    auto* form = new QFormLayout;
    top->addLayout(form);
    form->addRow(QStringLiteral("BG:"), tqkit::ColorCombo(&dlg, &copy.bg, 11000));
    form->addRow(QStringLiteral("FG:"), tqkit::ColorCombo(&dlg, &copy.fg, 11001));
    form->addRow(QStringLiteral("Grid:"), tqkit::ColorCombo(&dlg, &copy.grid, 11002));
    QCheckBox* priceGrid = tqkit::CheckRow(form, &dlg, "Show Price Grid", copy.priceGrid, 11003);
    QCheckBox* separators = tqkit::CheckRow(form, &dlg, "Show Day Separators", copy.drawDaySeparator, 11004);

    auto* group = new QGroupBox(QStringLiteral("Segment Attributes (each segment represents 30 minutes)"), &dlg);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Char"), group), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("BG"), group), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("FG"), group), 0, 3);
    QLineEdit* letters[kSegmentEntries] = {};
    for (int i = 0; i < kSegmentEntries; ++i) {
        SegmentAttribute& a = copy.segments[size_t(i)];
        grid->addWidget(new QLabel(QString::number(i + 1), group), i + 1, 0);
        auto* letter = new QLineEdit(QString(QLatin1Char(a.letter)), group);
        letter->setObjectName(QString::number(11005 + 3 * i));
        letter->setMaxLength(1);
        letter->setFixedWidth(letter->fontMetrics().horizontalAdvance(QStringLiteral("WWW")));
        letters[i] = letter;
        grid->addWidget(letter, i + 1, 1);
        grid->addWidget(tqkit::ColorCombo(group, &a.background, 11006 + 3 * i), i + 1, 2);
        grid->addWidget(tqkit::ColorCombo(group, &a.text, 11007 + 3 * i), i + 1, 3);
    }
    top->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    top->addWidget(buttons);
    tqkit::CentreDialogOver(&dlg, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    copy.priceGrid = priceGrid->isChecked();
    copy.drawDaySeparator = separators->isChecked();
    // The file keeps one byte per letter: an empty edit is a space, a character outside Latin-1
    // a question mark.
    for (int i = 0; i < kSegmentEntries; ++i) {
        const QString text = letters[i]->text();
        const char c = text.isEmpty() ? ' ' : text.at(0).toLatin1();
        copy.segments[size_t(i)].letter = c == '\0' ? '?' : c;
    }
    s = copy;
    return true;
}
