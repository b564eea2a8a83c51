// The data service's dialogs: log-in settings and the sector/industry chooser.
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/secret_store.h"
#include "marketdata/data_service_login_dlg.h"
#include "marketdata/sector_industry_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>

namespace {

struct FakeSecrets {
    std::map<QString, QString> stored;
    void attach(CDataServiceLoginDlg& dlg)
    {
        dlg.readSecret = [this](const QString& k) -> std::optional<QString> {
            auto it = stored.find(k);
            if (it == stored.end())
                return std::nullopt;
            return it->second;
        };
        dlg.writeSecret = [this](const QString& k, const QString& v) {
            stored[k] = v;
            return true;
        };
        dlg.deleteSecret = [this](const QString& k) { return stored.erase(k) > 0; };
    }
};

template <typename T>
T* child(QWidget& w, const char* id)
{
    T* c = w.findChild<T*>(id);
    EXPECT_NE(c, nullptr) << id;
    return c;
}

} // namespace

// The log-in dialog and the chooser open centred on their parent, at the size they show with.
TEST(DsDialogs, DialogsOpenCentredOnTheirParent)
{
    QWidget parent;
    parent.setGeometry(100, 80, 700, 500);
    parent.show();
    CDataServiceSettings settings;
    CDataServiceLoginDlg login(settings, &parent);
    FakeSecrets secrets;
    secrets.attach(login);
    CRankCatalogue catalogue;
    CSectorIndustryDlg chooser(&parent);
    chooser.m_table = &catalogue.IndustryTable();
    chooser.m_catalogue = &catalogue;
    for (QDialog* dialog : {static_cast<QDialog*>(&login), static_cast<QDialog*>(&chooser)}) {
        QPoint shown;
        QTimer::singleShot(0, dialog, [&] {
            shown = dialog->frameGeometry().center();
            dialog->reject();
        });
        dialog->exec();
        const QPoint centre = parent.frameGeometry().center();
        // Within the window frame's few pixels, which are not known before it shows.
        EXPECT_LE(std::max(std::abs(shown.x() - centre.x()), std::abs(shown.y() - centre.y())), 3)
            << dialog->windowTitle().toStdString() << " at " << shown.x() << "," << shown.y() << " not "
            << centre.x() << "," << centre.y();
    }
}

TEST(DsDialogs, LoginCaptionCarriesTheLastResult)
{
    CDataServiceSettings settings;
    CDataServiceLoginDlg dlg(settings);
    FakeSecrets secrets;
    secrets.attach(dlg);
    dlg.m_message = "Login Failed";
    dlg.Populate();
    EXPECT_EQ(dlg.windowTitle(), "Tolvane 2000 Login - Login Failed");

    CDataServiceLoginDlg plain(settings);
    secrets.attach(plain);
    plain.Populate();
    EXPECT_EQ(plain.windowTitle(), "Tolvane 2000 Login");
}

TEST(DsDialogs, AdvancedFieldsDisabledButSavedAndPasswordKeptOutOfTheProfile)
{
    CDataServiceSettings settings;
    settings.serverList = {"a.example", "b.example"};
    FakeSecrets secrets;
    secrets.stored["T7V"] = "earlier";
    CDataServiceLoginDlg dlg(settings);
    dlg.m_serverList = settings.serverList;
    secrets.attach(dlg);
    dlg.Populate();

    EXPECT_EQ(child<QLineEdit>(dlg, "1166")->text(), "earlier");   // from the secret store
    EXPECT_EQ(child<QComboBox>(dlg, "1299")->count(), 2);
    EXPECT_EQ(child<QLineEdit>(dlg, "1295")->text(), "5000");
    for (const char* id : {"1295", "1296", "1297", "1299"}) {
        EXPECT_FALSE(child<QWidget>(dlg, id)->isEnabled()) << id;
    }
    child<QCheckBox>(dlg, "1519")->setChecked(true);
    EXPECT_TRUE(child<QWidget>(dlg, "1295")->isEnabled());
    child<QCheckBox>(dlg, "1519")->setChecked(false);

    child<QLineEdit>(dlg, "1049")->setText("  bob  ");
    child<QLineEdit>(dlg, "1166")->setText(" newpw ");
    child<QLineEdit>(dlg, "1295")->setText("6000");
    child<QLineEdit>(dlg, "1297")->setText("-1");
    child<QComboBox>(dlg, "1299")->setEditText(" host.example ");
    child<QCheckBox>(dlg, "1018")->setChecked(false);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    EXPECT_EQ(GetProfileInt("T7V", "UdpServerPort", 0), 6000);
    EXPECT_EQ(GetProfileInt("T7V", "TcpLocalPort", 0), -1);
    EXPECT_EQ(GetProfileString("T7V", "User"), "bob");
    EXPECT_EQ(GetProfileString("T7V", "ServerIP"), "host.example");
    EXPECT_EQ(GetProfileYesNo("T7V", "SavePassword", 1), 0);
    EXPECT_FALSE(HasProfileEntry("T7V", "Password"));
    EXPECT_EQ(secrets.stored["T7V"], "earlier");   // not saved, and not erased either
    EXPECT_EQ(settings.user, "bob");
    EXPECT_EQ(settings.password, "newpw");
    EXPECT_EQ(settings.serverPort, 6000);
    EXPECT_EQ(settings.dataLocalPort, 65535);   // the low 16 bits
    EXPECT_EQ(settings.serverHost, "host.example");
    EXPECT_EQ(settings.useAdvanced, 0);

    CDataServiceLoginDlg again(settings);
    secrets.attach(again);
    again.Populate();
    child<QCheckBox>(again, "1018")->setChecked(true);
    again.accept();
    EXPECT_EQ(secrets.stored["T7V"], "newpw");
    EXPECT_FALSE(HasProfileEntry("T7V", "Password"));

    // An empty password saved leaves none stored: the next opening fills no password.
    CDataServiceLoginDlg emptied(settings);
    secrets.attach(emptied);
    emptied.Populate();
    child<QCheckBox>(emptied, "1018")->setChecked(true);
    child<QLineEdit>(emptied, "1166")->setText("  ");
    emptied.accept();
    EXPECT_EQ(secrets.stored.count("T7V"), 0u);
}

// On a desktop without a secret store "Save Password" keeps nothing, in the profile least of all,
// and the user is told so once a session rather than finding the field empty at the next start.
TEST(DsDialogs, APasswordTheStoreRefusesIsToldOnceAndNotKeptInTheProfile)
{
    ResetPasswordNotKeptNotice();
    MessageBoxRecorder boxes;
    CDataServiceSettings settings;
    int writes = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        CDataServiceLoginDlg dlg(settings);
        dlg.readSecret = [](const QString&) { return std::optional<QString>(); };
        dlg.writeSecret = [&writes](const QString&, const QString&) { return ++writes, false; };
        dlg.Populate();
        child<QLineEdit>(dlg, "1049")->setText("bob");
        child<QLineEdit>(dlg, "1166")->setText("secret");
        child<QCheckBox>(dlg, "1018")->setChecked(true);
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << attempt;
    }
    EXPECT_EQ(writes, 2);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QString::fromLatin1(kPasswordNotKeptText));
    EXPECT_FALSE(HasProfileEntry("T7V", "Password"));
    EXPECT_EQ(settings.password, "secret");   // this session still logs in with it
    ResetPasswordNotKeptNotice();
}

TEST(DsDialogs, CredentialsWithCommasAreRefusedWithAMessage)
{
    CDataServiceSettings settings;
    FakeSecrets secrets;
    CDataServiceLoginDlg dlg(settings);
    secrets.attach(dlg);
    dlg.Populate();
    child<QLineEdit>(dlg, "1049")->setText("bob");
    child<QLineEdit>(dlg, "1166")->setText("a,b");
    MessageBoxRecorder boxes;
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "The password cannot contain a comma or a line break.");
    EXPECT_TRUE(settings.user.empty());
}

TEST(DsDialogs, ChooserAcceptsOnlyASeriesLeaf)
{
    const CRankCatalogue catalogue;
    CSectorIndustryDlg dlg;
    dlg.m_table = &catalogue.IndustryTable();
    dlg.m_catalogue = &catalogue;
    dlg.Populate();
    QTreeWidget* tree = child<QTreeWidget>(dlg, "1213");
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* groups = tree->topLevelItem(0);
    EXPECT_EQ(groups->text(0), "Group Rank");
    EXPECT_EQ(groups->childCount(), 139);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Sector Rank");
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 18);

    QTreeWidgetItem* aerospace = nullptr;
    for (int i = 0; i < groups->childCount(); ++i)
        if (groups->child(i)->text(0) == "Aerospace")
            aerospace = groups->child(i);
    ASSERT_NE(aerospace, nullptr);
    ASSERT_EQ(aerospace->childCount(), 8);

    tree->setCurrentItem(groups);
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    tree->setCurrentItem(aerospace);
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);

    tree->setCurrentItem(aerospace->child(0));
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_chosenNumber, 48);
    EXPECT_EQ(dlg.m_chosenCaption, "Aerospace(AvgTechRank (D))");
    EXPECT_EQ(dlg.m_chosenSeries, "t7vGroupAvgTechRank");
}
