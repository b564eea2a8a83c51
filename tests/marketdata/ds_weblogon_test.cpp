// The start-up log-on dialog against the simulated web log-on service.
#include "util/app_preferences.h"
#include "util/brand.h"
#include "util/logon_pictures.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/program_icon.h"
#include "marketdata/service_logon_dlg.h"
#include "tests/marketdata/ds_sim_process.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>

using dstest::Sim;
using tq::test::fileBytes;

namespace {

struct FakeSecrets {
    std::map<QString, QString> stored;
    void attach(CServiceLogonDlg& dlg)
    {
        dlg.readSecret = [this](const QString& k) -> std::optional<QString> {
            auto it = stored.find(k);
            return it == stored.end() ? std::nullopt : std::optional<QString>(it->second);
        };
        dlg.writeSecret = [this](const QString& k, const QString& v) { return stored[k] = v, true; };
        dlg.deleteSecret = [this](const QString& k) { return stored.erase(k) > 0; };
    }
};

// Points the dialog at the simulated service through the home folder's "Brand.ini".
void useService(quint16 httpPort)
{
    const QString path = QDir(qEnvironmentVariable("TOLVANEQUOTE_HOME")).filePath("Brand.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Brand]\nHttpLoginURL=http://127.0.0.1:" + QByteArray::number(httpPort) + "/login\n");
}

struct Dialog {
    FakeSecrets secrets;
    CServiceLogonDlg dlg;
    Dialog()
    {
        secrets.attach(dlg);
        dlg.Populate();
    }
    void enter(const QString& name, const QString& password)
    {
        dlg.findChild<QLineEdit*>("1002")->setText(name);
        dlg.findChild<QLineEdit*>("1003")->setText(password);
    }
};

} // namespace

class DsWebLogon : public ::testing::Test {
protected:
    void SetUp() override { CServiceLogonDlg::s_webLogon = 1; }
    void TearDown() override { CServiceLogonDlg::s_webLogon = 0; }
};

// The brand's picture fills the nine picture places; without one they stay empty.
TEST_F(DsWebLogon, BrandPictureFillsTheNinePicturePlaces)
{
    const QString kept = g_Brand.Icon;
    const QString picture = QDir(qEnvironmentVariable("TOLVANEQUOTE_HOME")).filePath("brand-icon.png");
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::red);
    ASSERT_TRUE(pixmap.save(picture));
    for (const QString& icon : {picture, QString()}) {
        g_Brand.Icon = icon;
        Dialog d;
        for (int id = 1507; id <= 1515; ++id) {
            auto* place = d.dlg.findChild<QLabel*>(QString::number(id));
            ASSERT_NE(place, nullptr) << id;
            EXPECT_EQ(place->pixmap().isNull(), icon.isEmpty()) << id;
        }
    }
    g_Brand.Icon = kept;
}

// The closed data-source box shows the chosen source by its drawn label, as the list does.
TEST_F(DsWebLogon, ClosedSourceBoxShowsTheDrawnLabel)
{
    const int kept = g_Brand.Corvell;
    g_Brand.Corvell = 1 | 4 | 8 | 16;
    const struct { int kind; const char* label; } cases[] = {
        {1, "Dravix"}, {4, "CSV"}, {8, "QuotesPlus"}, {16, "Yahoo!"},
    };
    for (const auto& c : cases) {
        WriteProfileInt("SqLogin", "DataService", c.kind);
        Dialog d;
        auto* box = d.dlg.findChild<QComboBox*>("1567");
        ASSERT_EQ(box->currentData().toInt(), c.kind);
        QWidget holder;   // the same box in a plain parent, holding the label as its text
        holder.setFont(box->font());
        auto* plain = new QComboBox(&holder);
        plain->addItem(QString::fromLatin1(c.label));
        const QImage shown = box->grab().toImage();   // lays the dialog out first
        plain->setGeometry(box->rect());
        const QImage expected = plain->grab().toImage();
        EXPECT_EQ(shown, expected) << c.label;
    }
    g_Brand.Corvell = kept;
}

// A listed source is drawn as the program draws its owner-drawn lists: the window colour, an
// inverted one-pixel frame around the inner rectangle grown by one, and the focus marks only
// on the item that has the focus (with the black frame inside them when it is also selected).
TEST_F(DsWebLogon, ListedSourcesHaveAnInvertedFrameAndTheFocusMarks)
{
    Dialog d;
    auto* box = d.dlg.findChild<QComboBox*>("1567");
    ASSERT_GT(box->count(), 0);
    const QColor window = box->palette().color(QPalette::Base);
    const struct { QStyle::State state; bool focusMarks; } cases[] = {
        {QStyle::State_Enabled, false},
        {QStyle::State_Enabled | QStyle::State_Selected, false},
        {QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_HasFocus, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.state));
        QImage image(200, 36, QImage::Format_RGB32);
        image.fill(window);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.palette = box->palette();
        option.state = c.state;
        {
            QPainter painter(&image);
            box->itemDelegate()->paint(&painter, option, box->model()->index(0, 0));
        }
        const QColor inverted(255 - window.red(), 255 - window.green(), 255 - window.blue());
        // The frame: inner rectangle (2 px in) grown by one, so 1 px in from every edge.
        for (const QPoint at : {QPoint(1, 18), QPoint(198, 18), QPoint(20, 1), QPoint(20, 34)})
            EXPECT_EQ(image.pixelColor(at), inverted) << at.x() << "," << at.y();
        EXPECT_EQ(image.pixelColor(3, 18), window);   // inside the frame: the window colour
        int marked = 0;   // focus marks on the outer edge
        for (int y = 0; y < 36; ++y)
            marked += image.pixelColor(0, y) != window;
        EXPECT_EQ(marked > 0, c.focusMarks);
    }
}

// A listed source shows its picture 2 pixels right of the inner rectangle's left edge, at its top
// (the inner rectangle lies 2 pixels inside the item); a source without a picture, and a kind no
// source has, leave that place in the window colour. Each picture is its own.
TEST_F(DsWebLogon, ListedSourcesShowTheirPictureBesideTheLabel)
{
    const int kept = g_Brand.Corvell;
    g_Brand.Corvell = 0xFF;
    Dialog d;
    g_Brand.Corvell = kept;
    auto* box = d.dlg.findChild<QComboBox*>("1567");
    box->addItem("Unknown", 1024);   // a kind no source has
    const QColor window = box->palette().color(QPalette::Base);
    const QRect place(2 + 2, 2, 32, 32);
    QImage blank(place.size(), QImage::Format_ARGB32_Premultiplied);
    blank.fill(window);
    const struct { int kind; int picture; } cases[] = {
        {1, 384}, {2, 432}, {4, 0}, {8, 0}, {16, 440}, {128, 128}, {32, 439}, {64, 441}, {1024, 0},
    };
    std::map<int, QImage> shownByPicture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const int row = box->findData(c.kind);
        ASSERT_GE(row, 0);
        QImage image(200, 36, QImage::Format_ARGB32_Premultiplied);
        image.fill(window);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.palette = box->palette();
        option.state = QStyle::State_Enabled;
        {
            QPainter painter(&image);
            box->itemDelegate()->paint(&painter, option, box->model()->index(row, 0));
        }
        const QImage shown = image.copy(place);
        QImage expected = blank;
        if (c.picture) {
            const QPixmap picture = LogonPicture(c.picture).pixmap(32, 32);
            ASSERT_FALSE(picture.isNull());
            QPainter painter(&expected);
            painter.drawPixmap(0, 0, picture);
        }
        EXPECT_EQ(shown != blank, c.picture != 0);
        EXPECT_TRUE(shown == expected);
        if (c.picture)
            shownByPicture[c.picture] = shown;
    }
    ASSERT_EQ(shownByPicture.size(), 6u);
    for (auto a = shownByPicture.begin(); a != shownByPicture.end(); ++a)
        for (auto b = std::next(a); b != shownByPicture.end(); ++b)
            EXPECT_FALSE(a->second == b->second) << a->first << " and " << b->first;
    // 128 is the program's own picture.
    EXPECT_TRUE(LogonPicture(kLogonPictureProgram).pixmap(32, 32).toImage() ==
                ProgramWindowIcon().pixmap(32, 32).toImage());
}

TEST_F(DsWebLogon, AcceptedNameAndPasswordCloseWithOkAndAreSentEncoded)
{
    // The service accepts only this pair: it arrives intact only when both are URL-encoded.
    Sim sim("127.0.0.1", 0, {"--user", "a&b c", "--password", "p&w=1#"});
    ASSERT_TRUE(sim.ok()) << sim.output().constData();
    useService(sim.httpPort());
    Dialog d;
    d.enter("a&b c", " p&w=1# ");
    d.dlg.accept();
    EXPECT_EQ(d.dlg.result(), QDialog::Accepted) << d.dlg.StatusText().toStdString();
    EXPECT_EQ(d.dlg.m_chosenName, "a&b c");
    EXPECT_EQ(d.dlg.m_chosenPassword, "p&w=1#");
    EXPECT_EQ(sim.stat("http"), 1);
}

TEST_F(DsWebLogon, RefusalsAndBrokenRepliesLeaveTheDialogOpen)
{
    Sim sim("127.0.0.1", 0, {"--user", "alice", "--password", "pw"});
    ASSERT_TRUE(sim.ok());
    useService(sim.httpPort());
    struct Case {
        const char* command;
        const char* password;
        const char* status;   // empty: any error text
    };
    const Case cases[] = {
        {"", "wrong", "Invalid UserName/Password"},
        {"http-status 500", "pw", ""},
        {"http-cut on", "pw", "The log-on service gave no complete answer. Please try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        sim.command("http-status 200");
        sim.command("http-cut off");
        if (*c.command)
            sim.command(c.command);
        Dialog d;
        d.enter("alice", c.password);
        d.dlg.accept();
        EXPECT_NE(d.dlg.result(), QDialog::Accepted);
        if (*c.status) {
            EXPECT_EQ(d.dlg.StatusText(), c.status);
        }
        else {
            EXPECT_FALSE(d.dlg.StatusText().isEmpty());
        }
        EXPECT_TRUE(d.dlg.m_chosenName.isEmpty());
    }
}

// The brand's proxy port is read the way the brand reads numbers: "<port>x" still names the
// port. The proxy here answers for the service, so the dialog closes only when it was asked.
TEST_F(DsWebLogon, TheProxyPortIsTheLeadingNumberOfTheBrandsText)
{
    QTcpServer proxy;
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost, 0));
    QByteArray requestLine;
    QObject::connect(&proxy, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = proxy.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, &requestLine] {
            if (!requestLine.isEmpty() || !s->canReadLine())
                return;
            requestLine = s->readLine().trimmed();
            s->write("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nOK");
            s->disconnectFromHost();
        });
    });
    const QString keptHost = g_Brand.HttpLoginProxy, keptPort = g_Brand.HttpLoginProxyPort;
    g_Brand.HttpLoginProxy = QStringLiteral("127.0.0.1");
    g_Brand.HttpLoginProxyPort = QString::number(proxy.serverPort()) + QStringLiteral("x");
    useService(9); // never reached: the request goes to the proxy
    Dialog d;
    d.enter("alice", "pw");
    d.dlg.accept();
    g_Brand.HttpLoginProxy = keptHost;
    g_Brand.HttpLoginProxyPort = keptPort;
    EXPECT_EQ(d.dlg.result(), QDialog::Accepted) << d.dlg.StatusText().toStdString();
    EXPECT_TRUE(requestLine.startsWith("GET http://127.0.0.1:9/login?user=alice&password=pw"))
        << requestLine.constData();
}

// The refusal comes before every store: the profile file stays byte for byte as it was, even
// with both check boxes changed, and the service hears nothing.
TEST_F(DsWebLogon, ApostropheInTheNameIsRefusedBeforeAnythingIsStoredOrSent)
{
    Sim sim;
    ASSERT_TRUE(sim.ok());
    useService(sim.httpPort());
    WriteProfileString("SqLogin", "Name", "before");
    Dialog d;
    d.secrets.stored["SqLogin"] = "kept";
    for (const char* box : {"1017", "1018"}) {
        auto* check = d.dlg.findChild<QCheckBox*>(box);
        check->setChecked(!check->isChecked());
    }
    const int savePassword = g_AppPreferences.SavePassword, autoLogon = g_AppPreferences.AutoLogon;
    FlushProfile();
    const QByteArray profile = fileBytes(ProfilePath());
    ASSERT_FALSE(profile.isEmpty());
    d.enter("o'brien", "pw");
    d.dlg.show();
    MessageBoxRecorder boxes;
    QTest::mouseClick(d.dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Login name can not contain single quotes (')");
    EXPECT_TRUE(d.dlg.isVisible());
    EXPECT_EQ(g_AppPreferences.SavePassword, savePassword);
    EXPECT_EQ(g_AppPreferences.AutoLogon, autoLogon);
    FlushProfile();
    EXPECT_EQ(fileBytes(ProfilePath()), profile);
    EXPECT_EQ(GetProfileString("SqLogin", "Name"), "before");
    EXPECT_EQ(d.secrets.stored, (std::map<QString, QString>{{"SqLogin", "kept"}}));
    EXPECT_EQ(sim.stat("http"), 0);
}

TEST_F(DsWebLogon, PasswordGoesToTheSecretStoreOnlyWhenSaved)
{
    Sim sim;
    ASSERT_TRUE(sim.ok());
    useService(sim.httpPort());
    WriteProfileString("SqLogin", "Password", "left over");
    WriteProfileInt("SqLogin", "DataService", 4096);   // no source has it
    Dialog d;
    EXPECT_EQ(GetProfileString("SqLogin", "Password"), "");   // emptied at every opening
    EXPECT_EQ(d.dlg.findChild<QComboBox*>("1567")->currentIndex(), 0);
    d.secrets.stored["SqLogin"] = "old";
    d.dlg.findChild<QCheckBox*>("1018")->setChecked(false);
    d.enter("bob  ", "pw");
    d.dlg.accept();
    EXPECT_EQ(d.dlg.result(), QDialog::Accepted);
    EXPECT_EQ(d.secrets.stored.count("SqLogin"), 0u);
    EXPECT_EQ(GetProfileString("SqLogin", "Name"), "bob  ");   // stored as typed
    EXPECT_EQ(d.dlg.m_chosenName, "bob");                       // handed over trimmed
    EXPECT_FALSE(HasProfileEntry("SqLogin", "SqPassword"));

    Dialog again;
    again.dlg.findChild<QCheckBox*>("1018")->setChecked(true);
    again.enter("bob", "pw");
    again.dlg.accept();
    EXPECT_EQ(again.secrets.stored["SqLogin"], "pw");

    // An empty password saved leaves none stored: the next opening fills no password.
    Dialog emptied;
    emptied.secrets.stored["SqLogin"] = "pw";
    emptied.dlg.findChild<QCheckBox*>("1018")->setChecked(true);
    emptied.enter("bob", "  ");
    emptied.dlg.accept();
    EXPECT_EQ(emptied.dlg.result(), QDialog::Accepted);
    EXPECT_EQ(emptied.secrets.stored.count("SqLogin"), 0u);
}

// A service that cannot be reached leaves the dialog open and says why, in the transfer's own
// words.
TEST_F(DsWebLogon, AnUnreachableServiceIsNamedInTheStatus)
{
    const tq::test::RefusingPort nobody;
    useService(nobody.port());
    Dialog d;
    d.enter("alice", "pw");
    d.dlg.accept();
    EXPECT_NE(d.dlg.result(), QDialog::Accepted);
    EXPECT_EQ(d.dlg.StatusText(), "[10061] Connection refused.");
}

// Cancel, Esc or the close box while the check waits on the service ends the dialog at once,
// cancelled; the service's answer coming afterwards changes nothing.
TEST_F(DsWebLogon, EndingTheDialogWhileTheCheckRunsCancelsItAtOnce)
{
    enum class Way { CancelButton, Escape, CloseBox };
    const struct {
        Way way;
        bool answersLate;   // else the service never answers
        const char* name;
    } cases[] = {
        {Way::CancelButton, true, "Cancel; the service says OK afterwards"},
        {Way::Escape, true, "Esc; the service says OK afterwards"},
        {Way::CloseBox, true, "close box; the service says OK afterwards"},
        {Way::CancelButton, false, "Cancel; the service never answers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sim sim;
        ASSERT_TRUE(sim.ok());
        useService(sim.httpPort());
        ASSERT_EQ(sim.command("http-hold on"), "OK");
        Dialog d;
        d.enter("alice", "pw");
        auto* buttons = d.dlg.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);

        bool ended = false;            // the dialog was told to end while the check ran
        bool serviceAnswered = false;  // the service answered (or went away) before exec returned
        QByteArray profileAtOk;
        std::map<QString, QString> secretsAtOk;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ended || sim.stat("http") < 1)
                return;   // the request has not reached the service yet
            ended = true;
            poll.stop();
            profileAtOk = fileBytes(ProfilePath());
            secretsAtOk = d.secrets.stored;
            // Only a dialog that keeps waiting meets this: the service then answers or goes
            // away, so a failing run ends instead of hanging.
            QTimer::singleShot(30000, &d.dlg, [&] {
                serviceAnswered = true;
                if (c.answersLate)
                    sim.command("http-hold off");
                else
                    sim.stop();
            });
            switch (c.way) {
            case Way::CancelButton:
                QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
                break;
            case Way::Escape:
                QTest::keyClick(d.dlg.focusWidget() ? d.dlg.focusWidget() : &d.dlg, Qt::Key_Escape);
                break;
            case Way::CloseBox:
                d.dlg.close();
                break;
            }
        });
        QTimer::singleShot(0, &d.dlg, [&] {
            poll.start();
            QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        const int result = d.dlg.exec();
        EXPECT_TRUE(ended);
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_FALSE(serviceAnswered) << "the dialog waited for the service after it was cancelled";

        if (c.answersLate && !serviceAnswered) {
            ASSERT_EQ(sim.command("http-hold off"), "OK");
            // Whatever the late answer could set off has its turn now.
            tq::test::waitFor([] { return false; }, std::chrono::milliseconds(300));
        }
        EXPECT_EQ(d.dlg.result(), QDialog::Rejected);
        EXPECT_TRUE(d.dlg.m_chosenName.isEmpty());
        EXPECT_TRUE(d.dlg.m_chosenPassword.isEmpty());
        FlushProfile();
        EXPECT_EQ(fileBytes(ProfilePath()), profileAtOk);
        EXPECT_EQ(d.secrets.stored, secretsAtOk);
        if (c.answersLate) {
            EXPECT_EQ(sim.stat("http"), 1);   // nothing was sent again
        }
    }
}
