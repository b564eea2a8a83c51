#include "spreadbars_props_dlg.h"

#include "chart_kit.h"
#include "color_button.h"
#include "spreadbars_wnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

using tqkit::ColorCombo;

namespace {

// A list of line widths 1..max, each item drawn as a line of its width.
QComboBox* WidthCombo(QWidget* parent, int value, int max, int id)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::number(id));
    combo->setIconSize(QSize(48, 12));
    for (int w = 1; w <= max; ++w) {
        QPixmap line(48, 12);
        line.fill(Qt::white);
        QPainter p(&line);
        p.setPen(QPen(Qt::black, w));
        p.drawLine(2, 6, 45, 6);
        combo->addItem(QIcon(line), QString(), w);
    }
    combo->setCurrentIndex(std::clamp(value, 1, max) - 1);
    return combo;
}

} // namespace

bool RunSpreadBarsProperties(QWidget* parent, SpreadBarsSettings& s)
{
    SpreadBarsSettings copy = s;
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("1001"));
    dlg.setWindowTitle(QStringLiteral("Properties"));
    auto* form = new QFormLayout(&dlg);
    form->addRow(QStringLiteral("BG Color:"), ColorCombo(&dlg, &copy.bg, 1082));
    form->addRow(QStringLiteral("Text Color:"), ColorCombo(&dlg, &copy.fg, 1107));
    // A switch with its colour, and for the trade dots their width, on one row.
    auto checkWithColor = [&](const char* text, bool value, int id, std::uint32_t* color, int colorId,
                              QComboBox* width = nullptr) {
        auto* box = new QCheckBox(QString::fromLatin1(text), &dlg);
        box->setObjectName(QString::number(id));
        box->setChecked(value);
        auto* row = new QHBoxLayout;
        row->addWidget(ColorCombo(&dlg, color, colorId), 1);
        if (width)
            row->addWidget(width);
        form->addRow(box, row);
        return box;
    };
    QCheckBox* showBid = checkWithColor("Show Bid", copy.showBid, 1001, &copy.bid, 1087);
    QCheckBox* showAsk = checkWithColor("Show Ask", copy.showAsk, 1000, &copy.ask, 1088);
    QCheckBox* showGrid = checkWithColor("Show Grid", copy.priceGrid, 1007, &copy.grid, 1084);
    auto check = [&](const char* text, bool value, int id) { return tqkit::CheckRow(form, &dlg, text, value, id); };
    QCheckBox* progress = check("Progress on Price Changes", copy.progressChart, 1008);
    QCheckBox* centre = check("Center Bid/Ask", copy.centerBidAsk, 1018);
    QComboBox* tradeSize = WidthCombo(&dlg, copy.tradeSize, CSpreadBarsWnd::kMaxDotSize, 1090);
    QCheckBox* showTrd = checkWithColor("Show Trades Between Bid/Ask", copy.showTrd, 1002, &copy.trd, 1089, tradeSize);
    QComboBox* outsideSize = WidthCombo(&dlg, copy.outsideSize, CSpreadBarsWnd::kMaxDotSize, 1093);
    QCheckBox* showOutside =
        checkWithColor("Show Trades Outside Bid/Ask", copy.showOutside, 1041, &copy.outside, 1092, outsideSize);

    auto* volume = new QGroupBox(QStringLiteral("Volume"), &dlg);
    auto* vform = new QFormLayout(volume);
    auto vcheck = [&](const char* text, bool value, int id) { return tqkit::CheckRow(vform, volume, text, value, id); };
    QCheckBox* showVolume = vcheck("Show Volume", copy.showVolume, 1042);
    QCheckBox* separate = vcheck("Separate Bid/Ask Volume", copy.separateBidAskVolume, 1043);
    QCheckBox* useTrades = vcheck("Use Trades for Computing Volume", copy.volumeUseTrades, 1044);
    QCheckBox* useBidAsk = vcheck("Use Bid/Ask for Computing Volume", copy.volumeUseBidAsk, 1045);
    vform->addRow(QStringLiteral("Volume Color:"), ColorCombo(volume, &copy.volumeColor, 1085));
    vform->addRow(QStringLiteral("Bid Volume Color"), ColorCombo(volume, &copy.volumeBidColor, 1086));
    vform->addRow(QStringLiteral("Ask Volume Color"), ColorCombo(volume, &copy.volumeAskColor, 1091));
    form->addRow(volume);

    auto* fontGroup = new QGroupBox(QStringLiteral("Font"), &dlg);
    auto* fform = new QFormLayout(fontGroup);
    tqkit::FontSampleRow(fform, fontGroup, copy.font, QStringLiteral("&Font"), 1047, 1113);
    form->addRow(fontGroup);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(box, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(box);
    tqkit::CentreDialogOver(&dlg, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    copy.showBid = showBid->isChecked();
    copy.showAsk = showAsk->isChecked();
    copy.priceGrid = showGrid->isChecked();
    copy.progressChart = progress->isChecked();
    copy.centerBidAsk = centre->isChecked();
    copy.showTrd = showTrd->isChecked();
    copy.tradeSize = tradeSize->currentData().toInt();
    copy.showOutside = showOutside->isChecked();
    copy.outsideSize = outsideSize->currentData().toInt();
    copy.showVolume = showVolume->isChecked();
    copy.separateBidAskVolume = separate->isChecked();
    copy.volumeUseTrades = useTrades->isChecked();
    copy.volumeUseBidAsk = useBidAsk->isChecked();
    s = copy;
    return true;
}
