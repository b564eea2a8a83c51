#include "app/app_dialogs.h"

#include "app/main_frame.h"
#include "app/qapp_app.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "util/app_preferences.h"
#include "util/brand.h"
#include "util/draw_helpers.h"
#include "util/list_helpers.h"
#include "util/message_boxes.h"
#include "util/picture_background.h"
#include "util/text_format.h"
#include "util/text_record.h"
#include "util/up_down_edit.h"
#include "marketdata/data_feed.h"

#include <utility>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace {

QDialogButtonBox* AddOkCancel(QDialog* dialog, QLayout* layout)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

void Refuse(QWidget* parent, const char* text)
{
    ShowMessageBox(parent, QString::fromLatin1(text), QMessageBox::Warning, QMessageBox::Ok);
}

// A whole decimal integer in [low, high]; text that is no number is out of range.
bool ReadInRange(const QLineEdit* edit, int low, int high, int* value)
{
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    *value = v;
    return true;
}

// A rate as a decimal number is read: its leading number, so "5%" is 5. Text that does not
// begin with a number, an endless one, or 0 is no rate.
bool ReadRate(const QLineEdit* edit, double* value)
{
    bool found = false;
    const double v = RecordAtof(edit->text().toStdString(), &found);
    if (!found || !std::isfinite(v) || v == 0.0)
        return false;
    *value = v;
    return true;
}

constexpr int kFeedBarCache = 0;
constexpr int kFeedTsCache = 1;
constexpr int kFeedHotListItems = 2;
constexpr int kCacheUnit = 10000;   // the feed's cache times per minute shown

} // namespace

// --- Auto cycler -------------------------------------------------------------------------------

CAutoCyclerDlg::CAutoCyclerDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Auto Cycler"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_rate = new QLineEdit(QString::number(g_AppPreferences.AutoRate), this);
    m_rate->setObjectName(QStringLiteral("1059"));
    form->addRow(QStringLiteral("Auto Cycler Rate (in seconds)"), m_rate);
    layout->addLayout(form);
    AddOkCancel(this, layout);
}

void CAutoCyclerDlg::accept()
{
    int rate = 0;
    if (!ReadInRange(m_rate, 1, 300, &rate)) {
        Refuse(this, "The auto cycler rate must be between 1 and 300 seconds");
        return;
    }
    g_AppPreferences.AutoRate = rate;
    g_AppPreferences.Save();
    QDialog::accept();
}

// --- Option pricing ----------------------------------------------------------------------------

CBlackScholesDlg::CBlackScholesDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Black Scholes Configuration"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_interest = new QLineEdit(QString::asprintf("%.2f", g_AppPreferences.GreekIRate * 100), this);
    m_margin = new QLineEdit(QString::asprintf("%.2f", g_AppPreferences.GreekCOC * 100), this);
    m_interest->setObjectName(QStringLiteral("1049"));
    m_margin->setObjectName(QStringLiteral("1271"));
    form->addRow(QStringLiteral("Risk Free Interest Rate (in percent - eg 5)"), m_interest);
    form->addRow(QStringLiteral("Margin Rate (in percent - eg: 7)"), m_margin);
    layout->addLayout(form);
    m_useLast = new QRadioButton(QStringLiteral("Use 'Last' for stock and option price"), this);
    m_useMid = new QRadioButton(QStringLiteral("Use (Bid+Ask)/2 for stock and option price"), this);
    m_useLast->setObjectName(QStringLiteral("1272"));
    m_useMid->setObjectName(QStringLiteral("1273"));
    (g_AppPreferences.GreekUseLast ? m_useLast : m_useMid)->setChecked(true);
    layout->addWidget(m_useLast);
    layout->addWidget(m_useMid);
    AddOkCancel(this, layout);
}

void CBlackScholesDlg::accept()
{
    // Either rate missing (0, or text that is no number) is refused alike.
    double interest = 0;
    double margin = 0;
    if (!ReadRate(m_interest, &interest) || !ReadRate(m_margin, &margin)) {
        Refuse(this, "You must provide an interest rate");
        return;
    }
    g_AppPreferences.GreekIRate = interest / 100;
    g_AppPreferences.GreekCOC = margin / 100;
    g_AppPreferences.GreekUseLast = m_useLast->isChecked() ? 1 : 0;
    g_AppPreferences.Save();
    ShowMessageBox(this, QStringLiteral("These settings will take affect next time the application is started."),
                   QMessageBox::Information, QMessageBox::Ok);
    QDialog::accept();
}

// --- Caching -----------------------------------------------------------------------------------

CCachingPrefsDlg::CCachingPrefsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Caching Preferences"));
    auto param = [](int id) -> long long { return g_pDataFeed ? g_pDataFeed->GetParam(id) : 0; };
    auto* layout = new QVBoxLayout(this);
    // Each figure is an edit with its up-down buttons; the arrows keep to the valid range, while
    // a typed value outside it still reaches OK's check and its message.
    auto upDown = [this](int editId, int spinId, int low, int high, long long value) {
        auto* box = new CUpDownEdit(this, editId, spinId, low, high, -99999, 99999);
        box->setValue(int(value));
        return box;
    };
    CUpDownEdit* bars = upDown(1085, 1246, 1, 60, param(kFeedBarCache) / kCacheUnit);
    CUpDownEdit* timeAndSales = upDown(1086, 1247, 1, 5, param(kFeedTsCache) / kCacheUnit);
    CUpDownEdit* hotList = upDown(1050, 1248, 1, 500, param(kFeedHotListItems));
    CUpDownEdit* formulaBars = upDown(1049, 1250, 0, 100, g_AppPreferences.FormulaBars);
    m_bars = bars->Edit();
    m_timeAndSales = timeAndSales->Edit();
    m_hotList = hotList->Edit();
    m_formulaBars = formulaBars->Edit();
    auto* times = new QGridLayout;
    const struct { const char* label; CUpDownEdit* box; } timeRows[] = {{"Bars:", bars}, {"T&&S:", timeAndSales}};
    for (int row = 0; row < 2; ++row) {
        auto* label = new QLabel(QString::fromLatin1(timeRows[row].label), this);
        label->setBuddy(timeRows[row].box);
        times->addWidget(label, row, 0);
        times->addWidget(timeRows[row].box, row, 1);
        times->addWidget(new QLabel(QStringLiteral("minutes."), this), row, 2);
    }
    layout->addLayout(times);
    auto* hotLists = new QGroupBox(QStringLiteral("Hot Lists"), this);
    auto* hotListsRow = new QHBoxLayout(hotLists);
    hotListsRow->addWidget(hotList);
    hotListsRow->addWidget(new QLabel(QStringLiteral("# of Items per list."), hotLists));
    layout->addWidget(hotLists);
    auto* formulas = new QGroupBox(QStringLiteral("Formulas"), this);
    auto* formulasRow = new QHBoxLayout(formulas);
    formulasRow->addWidget(new QLabel(QStringLiteral("# of extra bars to load:"), formulas));
    formulasRow->addWidget(formulaBars);
    layout->addWidget(formulas);
    AddOkCancel(this, layout);
}

void CCachingPrefsDlg::accept()
{
    int bars = 0, ts = 0, items = 0, extra = 0;
    if (!ReadInRange(m_bars, 1, 60, &bars))
        return Refuse(this, "Invalid # Bars.  Must be between 1 and 60");
    if (!ReadInRange(m_timeAndSales, 1, 5, &ts))
        return Refuse(this, "Invalid # T&S.  Must be between 1 and 5");
    if (!ReadInRange(m_hotList, 1, 500, &items))
        return Refuse(this, "Invalid # for Hotlists.  Must be between 1 and 500.");
    if (!ReadInRange(m_formulaBars, 0, 100, &extra))
        return Refuse(this, "Invalid # of Formula Bars (must be between 0 and 100)");
    g_AppPreferences.QcHlCache = items;
    g_AppPreferences.FormulaBars = extra;
    g_AppPreferences.QcBarCache = bars * kCacheUnit;
    g_AppPreferences.QcTsCache = ts * kCacheUnit;
    g_AppPreferences.Save();
    if (g_pDataFeed) {
        g_pDataFeed->SetParam(kFeedBarCache, DWORD(bars * kCacheUnit));
        g_pDataFeed->SetParam(kFeedTsCache, DWORD(ts * kCacheUnit));
        g_pDataFeed->SetParam(kFeedHotListItems, DWORD(items));
    }
    QDialog::accept();
}

// --- About ---------------------------------------------------------------------------------------

QPixmap BrandSplashPicture(int screenDepth, bool* builtIn)
{
    QString file = g_Brand.Splash;
    if (screenDepth > 8 && !g_Brand.HighColorSplash.isEmpty())
        file = g_Brand.HighColorSplash;
    if (builtIn)
        *builtIn = file.isEmpty();
    if (file.isEmpty())
        return BuiltInSplashPicture();
    const QString path = QDir::isAbsolutePath(file) ? file : QDir(CQAppApp::ProgramFolder()).filePath(file);
    return LoadPictureFile(path);
}

QPixmap BuiltInSplashPicture()
{
    QPixmap picture(320, 120);
    picture.fill(g_Brand.SplashBG ? ColorFromRef(*g_Brand.SplashBG) : QColor(Qt::darkBlue));
    QPainter painter(&picture);
    painter.setPen(g_Brand.SplashFG ? ColorFromRef(*g_Brand.SplashFG) : QColor(Qt::white));
    QFont font = painter.font();
    font.setPixelSize(28);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, g_Brand.AppName);
    return picture;
}

QString BrandCopyrightText()
{
    const std::string expanded = ExpandNewlineEscapes(g_Brand.Copyright.toStdString());
    return QString::fromStdString(expanded).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

void ApplySplashColors(QWidget* w)
{
    QPalette palette = w->palette();
    if (g_Brand.SplashBG)
        palette.setColor(QPalette::Window, ColorFromRef(*g_Brand.SplashBG));
    if (g_Brand.SplashFG)
        palette.setColor(QPalette::WindowText, ColorFromRef(*g_Brand.SplashFG));
    w->setPalette(palette);
    w->setAutoFillBackground(true);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About %1").arg(g_Brand.AppName));
    ApplySplashColors(this);
    auto* layout = new QVBoxLayout(this);
    const QPixmap picture = BrandSplashPicture(
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->depth() : 32, &m_builtInPicture);
    m_picture = new QLabel(this);
    m_picture->setPixmap(picture);
    m_picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_version = new QLabel(QString::fromLatin1(kProgramVersionText), this);
    m_copyright = new QLabel(BrandCopyrightText(), this);
    // Only the two addresses of the brand are ever opened, through the desktop's handler.
    m_mail = new QLabel(QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(g_Brand.Email.toHtmlEscaped()), this);
    m_web = new QLabel(QStringLiteral("<a href=\"%1\">Goto WebSite</a>").arg(g_Brand.Url.toHtmlEscaped()), this);
    for (QLabel* link : {m_mail, m_web}) {
        link->setTextFormat(Qt::RichText);
        link->setOpenExternalLinks(true);
    }
    const std::pair<QLabel*, int> named[] = {
        {m_version, IDC_VERSION}, {m_copyright, IDC_COPYRIGHT}, {m_mail, IDC_MAIL}, {m_web, IDC_WEB}};
    for (const auto& [label, id] : named)
        label->setObjectName(QString::number(id));
    for (QLabel* label : {m_picture, m_version, m_copyright, m_mail, m_web})
        layout->addWidget(label);
    // The picture hangs 8 pixels below the top of the box, as the brand's artwork is laid out for.
    QMargins margins = layout->contentsMargins();
    margins.setTop(8);
    layout->setContentsMargins(margins);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

// --- Window list -------------------------------------------------------------------------------

CWindowListDlg::CWindowListDlg(QMdiArea* area, QWidget* parent) : QDialog(parent), m_area(area)
{
    setWindowTitle(QStringLiteral("Windows"));
    auto* layout = new QHBoxLayout(this);
    m_list = new QListWidget(this);
    layout->addWidget(m_list, 1);
    auto* column = new QVBoxLayout;
    auto* activate = new QPushButton(QStringLiteral("&Activate"), this);
    auto* closeWindow = new QPushButton(QStringLiteral("&Close Window"), this);
    auto* done = new QPushButton(QStringLiteral("OK"), this);
    column->addWidget(activate);
    column->addWidget(closeWindow);
    column->addStretch();
    column->addWidget(done);
    layout->addLayout(column);
    connect(activate, &QPushButton::clicked, this, [this] { ActivateSelected(); accept(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { ActivateSelected(); accept(); });
    connect(closeWindow, &QPushButton::clicked, this, &CWindowListDlg::CloseSelected);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    Refill();
}

void CWindowListDlg::Refill()
{
    m_list->clear();
    for (QMdiSubWindow* w : m_area->subWindowList(QMdiArea::StackingOrder)) {
        auto* item = new QListWidgetItem(w->windowTitle(), m_list);
        item->setData(Qt::UserRole, QVariant::fromValue<QObject*>(w));
        if (w == m_area->activeSubWindow())
            m_list->setCurrentItem(item);
    }
}

void ActivateSubWindow(QMdiArea* area, QMdiSubWindow* window)
{
    if (!area || !window)
        return;
    // Restoring a minimised window changes the place the workspace keeps for it; merely bringing
    // a window forward changes nothing kept.
    if (window->isMinimized()) {
        const CUserPlaceChange restored(area);
        window->showNormal();
    }
    area->setActiveSubWindow(window);
}

void CWindowListDlg::ActivateSelected()
{
    if (QListWidgetItem* item = m_list->item(GetFocusedSelectedItem(m_list)))
        ActivateSubWindow(m_area, qobject_cast<QMdiSubWindow*>(item->data(Qt::UserRole).value<QObject*>()));
}

void CWindowListDlg::CloseSelected()
{
    if (QListWidgetItem* item = m_list->item(GetFocusedSelectedItem(m_list)))
        if (auto* w = qobject_cast<QMdiSubWindow*>(item->data(Qt::UserRole).value<QObject*>()))
            w->close();
    Refill();
}

