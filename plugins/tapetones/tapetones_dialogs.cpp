#include "tapetones_dialogs.h"

#include "plugin_module.h"

#include "chart_kit.h"
#include "color_button.h"
#include "util/sorted_names.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <numeric>
#include <vector>

using namespace tapetones;

namespace {

QDialogButtonBox* Buttons(QDialog& dlg, const QString& reject)
{
    auto* box = new QDialogButtonBox(&dlg);
    box->addButton(QDialogButtonBox::Ok);
    box->addButton(reject, QDialogButtonBox::RejectRole);
    QObject::connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    return box;
}

} // namespace

bool RunTapeColors(QWidget* parent, TapeColors& colors)
{
    TapeColors copy = colors;
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("18004"));
    dlg.setWindowTitle(QStringLiteral("Colors"));
    auto* layout = new QFormLayout(&dlg);
    const struct { const char* group; const char* text; std::uint32_t* value; } rows[] = {
        {"Cells", "Text:", &copy.fg}, {"Cells", "Back:", &copy.bg}, {"Cells", "Empty:", &copy.empty},
        {"Cells", "Grid:", &copy.grid}, {"Highlights", "Bid:", &copy.bid},
        {"Highlights", "Trade at or\nbelow Bid:", &copy.tradeAtBid}, {"Highlights", "High:", &copy.high},
        {"Highlights", "Ask:", &copy.ask}, {"Highlights", "Trade at or\nabove Ask:", &copy.tradeAtAsk},
        {"Highlights", "Low:", &copy.low}, {"Highlights", "Canceled:", &copy.cancel},
        {"Highlights", "Filtered:", &copy.filtered}, {"Highlights", "Sequence:", &copy.sequence}};
    QFormLayout* group = nullptr;
    QString groupName;
    int id = 18100;
    for (const auto& r : rows) {
        if (groupName != QLatin1String(r.group)) {
            groupName = QLatin1String(r.group);
            auto* box = new QGroupBox(groupName, &dlg);
            group = new QFormLayout(box);
            layout->addRow(box);
        }
        group->addRow(QString::fromLatin1(r.text), tqkit::ColorCombo(&dlg, r.value, id++));
    }
    auto* box = Buttons(dlg, QStringLiteral("Cancel"));
    QObject::connect(box, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    layout->addRow(box);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    colors = copy;
    return true;
}

bool RunTapeFilters(QWidget* parent, TapeFilters& filters)
{
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("18001"));
    dlg.setWindowTitle(QStringLiteral("Properties"));
    auto* layout = new QFormLayout(&dlg);
    auto* types = new QGroupBox(QStringLiteral("Types"), &dlg);
    auto* typeForm = new QFormLayout(types);
    auto* byType = tqkit::CheckRow(typeForm, types, "Filter by Type:", filters.byType, 18010);
    auto* trades = tqkit::CheckRow(typeForm, types, "Trades", filters.trades, 18011);
    auto* bids = tqkit::CheckRow(typeForm, types, "Bids", filters.bids, 18012);
    auto* asks = tqkit::CheckRow(typeForm, types, "Asks", filters.asks, 18013);
    auto* info = tqkit::CheckRow(typeForm, types, "Info", filters.info, 18014);
    layout->addRow(types);
    // A group of one "Filter by" box and the edit it enables.
    const auto filterGroup = [&](const char* title, const char* check, bool on, int id, const QString& value) {
        auto* box = new QGroupBox(QString::fromLatin1(title), &dlg);
        auto* form = new QFormLayout(box);
        QCheckBox* by = tqkit::CheckRow(form, box, check, on, id);
        auto* edit = new QLineEdit(value, box);
        edit->setObjectName(QString::number(id + 1));
        form->addRow(edit);
        layout->addRow(box);
        return std::pair{by, edit};
    };
    auto [byVolume, volume] = filterGroup("Volume", "Filter by Volume", filters.byVolume, 18020,
                                          QString::number(filters.volume));
    auto [byExchange, exchange] = filterGroup("Exchange", "Filter by Exchange", filters.byExchange, 18030,
                                              QString::fromStdString(filters.exchange));
    auto* priceBox = new QGroupBox(QStringLiteral("Price"), &dlg);
    auto* priceForm = new QFormLayout(priceBox);
    auto* byPrice = tqkit::CheckRow(priceForm, priceBox, "Filter by Price", filters.byPrice, 18040);
    // The prices in decimals that read back exactly (sixteenths turned 12.34 into 12.3125 on OK);
    // what the user types is read as a decimal or a fraction.
    auto* maximum = new QLineEdit(QString::fromStdString(tqkit::ExactDecimalText(filters.priceMax)), priceBox);
    maximum->setObjectName(QStringLiteral("18041"));
    auto* minimum = new QLineEdit(QString::fromStdString(tqkit::ExactDecimalText(filters.priceMin)), priceBox);
    minimum->setObjectName(QStringLiteral("18042"));
    priceForm->addRow(QStringLiteral("Maximum:"), maximum);
    priceForm->addRow(QStringLiteral("Minimum:"), minimum);
    priceForm->addRow(new QLabel(QStringLiteral("(Decimal Notation)"), priceBox));
    layout->addRow(priceBox);
    const auto enable = [&] {
        for (QWidget* w : {static_cast<QWidget*>(trades), static_cast<QWidget*>(bids), static_cast<QWidget*>(asks),
                           static_cast<QWidget*>(info)})
            w->setEnabled(byType->isChecked());
        volume->setEnabled(byVolume->isChecked());
        exchange->setEnabled(byExchange->isChecked());
        maximum->setEnabled(byPrice->isChecked());
        minimum->setEnabled(byPrice->isChecked());
    };
    enable();
    for (QCheckBox* b : {byType, byVolume, byExchange, byPrice})
        QObject::connect(b, &QCheckBox::toggled, &dlg, enable);
    auto* box = Buttons(dlg, QStringLiteral("Close"));
    TapeFilters result = filters;
    QObject::connect(box, &QDialogButtonBox::accepted, &dlg, [&] {
        // A volume below 0 is refused, not stored: the feed reads the threshold unsigned and -5
        // would ask for trades of 4294967291 shares or more. A price bound may be below 0 (a
        // spread trades there); only a text that is no number is refused.
        std::uint32_t v = 0;
        const bool volumeOk = ReadVolumeThreshold(volume->text().toStdString(), &v);
        double lo = 0, hi = 0;
        const bool loOk = ParseFraction(minimum->text().toStdString(), &lo);
        const bool hiOk = ParseFraction(maximum->text().toStdString(), &hi);
        const char* refusal = byVolume->isChecked() && !volumeOk ? "The volume must be a whole number of shares, 0 or more."
                              : byPrice->isChecked() && !(loOk && hiOk) ? "The prices must be numbers."
                              : nullptr;
        if (refusal) {
            QMessageBox::information(&dlg, TapeTonesModule().ApplicationName(), QString::fromLatin1(refusal));
            return;
        }
        result.byType = byType->isChecked();
        result.trades = trades->isChecked();
        result.bids = bids->isChecked();
        result.asks = asks->isChecked();
        result.info = info->isChecked();
        result.byVolume = byVolume->isChecked();
        if (volumeOk) result.volume = v;
        result.byExchange = byExchange->isChecked();
        result.exchange = exchange->text().trimmed().toStdString();
        result.byPrice = byPrice->isChecked();
        if (loOk) result.priceMin = lo;
        if (hiOk) result.priceMax = hi;
        dlg.accept();
    });
    layout->addRow(box);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    filters = result;
    return true;
}

bool RunTapeSound(QWidget* parent, ToneSettings& tones, const std::vector<std::string>& devices)
{
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("18002"));
    dlg.setWindowTitle(QStringLiteral("Sound"));
    auto* layout = new QFormLayout(&dlg);
    auto* group = new QGroupBox(QStringLiteral("MIDI Setup"), &dlg);
    auto* form = new QFormLayout(group);
    layout->addRow(group);
    const struct { const char* text; int* value; } notes[] = {
        {"Low Note:", &tones.lowNote}, {"Mid Note:", &tones.tradeNote}, {"High Note:", &tones.highNote},
        {"Bid Note:", &tones.bidNote}, {"Ask Note:", &tones.askNote}, {"New High:", &tones.newHighNote},
        {"New Low:", &tones.newLowNote}};
    QComboBox* noteCombos[7];
    int id = 18200;
    for (int i = 0; i < 7; ++i) {
        auto* combo = new QComboBox(group);
        combo->setObjectName(QString::number(id++));
        combo->addItem(QStringLiteral("<none>"));
        for (int n = 0; n < 128; ++n)
            combo->addItem(QString::fromStdString(NoteName(n)));
        combo->setCurrentIndex(std::clamp(*notes[i].value, -1, 127) + 1);
        form->addRow(QString::fromLatin1(notes[i].text), combo);
        noteCombos[i] = combo;
    }
    auto* device = new QComboBox(group);
    device->setObjectName(QStringLiteral("18210"));
    for (const std::string& name : devices)
        device->addItem(QString::fromStdString(name));
    device->setCurrentIndex(tones.soundDevice >= 0 && size_t(tones.soundDevice) < devices.size() ? tones.soundDevice : -1);
    form->addRow(QStringLiteral("MIDI Device:"), device);
    auto* instrument = new QComboBox(group);
    instrument->setObjectName(QStringLiteral("18211"));
    const auto& names = InstrumentNames();
    std::vector<int> programmes(names.size());
    std::iota(programmes.begin(), programmes.end(), 0);
    std::stable_sort(programmes.begin(), programmes.end(), [&names](int a, int b) {
        return NameSortsBefore(QString::fromStdString(names[size_t(a)]), QString::fromStdString(names[size_t(b)]));
    });
    for (int p : programmes)
        instrument->addItem(QString::fromStdString(names[size_t(p)]), p);
    instrument->setCurrentIndex(instrument->findData(tones.instrument));
    form->addRow(QStringLiteral("Instrument:"), instrument);
    auto* box = Buttons(dlg, QStringLiteral("Cancel"));
    QObject::connect(box, &QDialogButtonBox::accepted, &dlg, [&] {
        int indexes[7];
        for (int i = 0; i < 7; ++i)
            indexes[i] = noteCombos[i]->currentIndex();
        if (const char* problem = SoundChoiceProblem(device->currentIndex(), instrument->currentIndex(), indexes)) {
            QMessageBox::information(&dlg, TapeTonesModule().ApplicationName(), QString::fromLatin1(problem));
            return;
        }
        dlg.accept();
    });
    layout->addRow(box);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    for (int i = 0; i < 7; ++i)
        *notes[i].value = noteCombos[i]->currentIndex() - 1;
    tones.soundDevice = device->currentIndex();
    tones.instrument = instrument->currentData().toInt();
    return true;
}
