// The dial-up component over a scripted dial-up layer: busy line, connect, cancel, hang-up,
// phone-book entries and connections; and the machine's own layer, which has no service.
#include "platform/netdial/dial_texts.h"
#include "platform/netdial/scripted_dial_layer.h"
#include "wirebeck/netdial.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using netdial::ScriptedDialLayer;

class RecordingDial : public NetDial {
public:
    RecordingDial()
    {
        // A dial that never ends fails the test instead of hanging it: cancel after 30 s.
        m_watchdog.setSingleShot(true);
        QObject::connect(&m_watchdog, &QTimer::timeout, [this] { SetAction(0); });
        m_watchdog.start(30000);
    }
    std::vector<std::string> statuses, entries, connections;
    std::function<void(long state)> onStatus;
    int FireStatus(long& error, long& state, char*& stateText, char*& errorText) override
    {
        statuses.push_back(std::to_string(error) + " " + std::to_string(state) + " " + stateText
                           + " / " + errorText);
        if (onStatus)
            onStatus(state);
        return 0;
    }
    int FirePhonebookEntry(char*& name) override { return entries.emplace_back(name), 0; }
    int FireConnectedEntry(long& h, char*& e, char*& t, char*& n, char*& s) override
    {
        connections.push_back(std::to_string(h) + " " + e + " " + t + " " + n + " " + s);
        return 0;
    }

private:
    QTimer m_watchdog;
};

// A scripted layer installed for one test.
struct Installed {
    explicit Installed(ScriptedDialLayer& layer) { netdial::setDialLayer(&layer); }
    ~Installed() { netdial::setDialLayer(nullptr); }
};

TEST(NetDial, WithoutADialUpServiceEveryActionReportsIt)
{
    RecordingDial dial;
    for (int action : {1, 2, 3, 4}) {
        EXPECT_EQ(dial.SetAction(action), 300);
        EXPECT_STREQ(dial.GetLastError(), "Can't load the RASAPI library.");
    }
    EXPECT_EQ(dial.SetAction(0), 0);
}

TEST(NetDial, BusyLineIsReportedHungUpAndEndsTheDial)
{
    ScriptedDialLayer layer;
    Installed installed(layer);
    layer.dialSteps = {{0, 0}, {1, 0}, {2, 0}, {2, 676}, {3, 0}};
    RecordingDial dial;
    dial.SetPhoneNumber(const_cast<char*>("555-0100"));
    dial.SetUser(const_cast<char*>("u"));
    dial.SetPassword(const_cast<char*>("p"));
    EXPECT_EQ(dial.SetAction(1), 676);
    EXPECT_STREQ(dial.GetLastError(), "The line is busy.");
    QCoreApplication::processEvents();   // steps after the end are not reported
    EXPECT_EQ(dial.statuses, (std::vector<std::string> {"0 0 Open port / OK", "0 1 Port opened / OK",
                                                         "0 2 Connect device / OK",
                                                         "676 2 Connect device / The line is busy."}));
    EXPECT_EQ(layer.hungUp, std::vector<long> {4711});
    EXPECT_EQ(dial.GetHandle(), 0);
    ASSERT_EQ(layer.dialed.size(), 1u);
    EXPECT_EQ(layer.dialed[0].phoneNumber, "555-0100");
    EXPECT_EQ(layer.dialed[0].user, "u");
    EXPECT_EQ(layer.dialed[0].password, "p");
}

TEST(NetDial, DialPausedForInputIsHungUpAndFailsWithTheErrorThatNamesThePause)
{
    const struct {
        long state;
        int result;
        const char* text;
    } cases[] = {
        {4096, 703, "ERROR_INTERACTIVE_MODE"},
        {4098, 703, "ERROR_INTERACTIVE_MODE"},
        {4099, 648, "The specified password has expired."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        ScriptedDialLayer layer;
        Installed installed(layer);
        layer.dialSteps = {{0, 0}, {unsigned(c.state), 0}};
        RecordingDial dial;
        EXPECT_EQ(dial.SetAction(1), c.result);
        EXPECT_STREQ(dial.GetLastError(), c.text);
        EXPECT_EQ(layer.hungUp, std::vector<long> {4711});
        EXPECT_EQ(dial.GetHandle(), 0);
    }
}

TEST(NetDial, DialsAnEntryWithItsStoredCredentialsAndHangsUp)
{
    ScriptedDialLayer layer;
    Installed installed(layer);
    layer.dialSteps = {{0, 0}, {14, 0}, {8192, 0}};
    layer.storedCredentials = {3, "stored", "secret", "ignored"};
    RecordingDial dial;
    dial.SetPhonebookEntry(const_cast<char*>("Office"));
    dial.SetPhoneNumber(const_cast<char*>("not used"));
    ASSERT_EQ(dial.SetAction(1), 0) << dial.GetLastError();
    EXPECT_EQ(dial.GetHandle(), 4711);
    EXPECT_EQ(dial.statuses.back(), "0 8192 Connected / OK");
    ASSERT_EQ(layer.dialed.size(), 1u);
    EXPECT_EQ(layer.dialed[0].entryName, "Office");
    EXPECT_EQ(layer.dialed[0].user, "stored");
    EXPECT_EQ(layer.dialed[0].password, "secret");
    EXPECT_EQ(layer.dialed[0].domain, "");   // not in the mask
    EXPECT_EQ(layer.dialed[0].phoneNumber, "");

    dial.statuses.clear();
    layer.hangUpPolls = {{8192, 0}, {8193, 0}};
    ASSERT_EQ(dial.SetAction(2), 0);
    EXPECT_EQ(layer.hungUp, std::vector<long> {4711});
    EXPECT_EQ(dial.statuses, (std::vector<std::string> {"0 8192 Connected / OK",
                                                         "0 8193 Disconnected / OK",
                                                         "0 8193 Disconnected / OK"}));
    EXPECT_EQ(dial.GetHandle(), 0);
    ASSERT_EQ(dial.SetAction(2), 0);   // nothing to hang up
    EXPECT_EQ(layer.hungUp.size(), 1u);
}

TEST(NetDial, CancelEndsAWaitingDialAndOtherActionsAreRefusedMeanwhile)
{
    ScriptedDialLayer layer;
    Installed installed(layer);
    layer.dialSteps = {{0, 0}, {1, 0}};   // the line never answers
    RecordingDial dial;
    int busy = 0;
    dial.onStatus = [&](long state) {
        if (state == 1) {
            busy = dial.SetAction(3);
            dial.SetAction(0);
        }
    };
    EXPECT_EQ(dial.SetAction(1), 301);
    EXPECT_EQ(busy, 143);
    EXPECT_EQ(layer.hungUp, std::vector<long> {4711});
    EXPECT_EQ(dial.GetAction(), 0);
}

TEST(NetDial, ListsEntriesAndConnections)
{
    ScriptedDialLayer layer;
    Installed installed(layer);
    RecordingDial dial;
    ASSERT_EQ(dial.SetAction(3), 0);
    EXPECT_EQ(dial.entries, std::vector<std::string> {""});   // an empty phone book
    dial.entries.clear();
    layer.entries = {"Office", "Home"};
    ASSERT_EQ(dial.SetAction(3), 0);
    EXPECT_EQ(dial.entries, (std::vector<std::string> {"Office", "Home", ""}));

    layer.connections = {{11, "Office", "modem", "COM1"}, {12, "Home", "isdn", "ISDN1"}};
    layer.connectionStates = {{8192, 0}, {14, 0}};
    ASSERT_EQ(dial.SetAction(4), 0);
    EXPECT_EQ(dial.connections, (std::vector<std::string> {"11 Office modem COM1 Connected",
                                                            "12 Home isdn ISDN1 Authenticated",
                                                            "0    "}));
}

TEST(NetDial, ConnectionWhoseStatusCannotBeReadGivesTheErrorText)
{
    ScriptedDialLayer layer;
    Installed installed(layer);
    RecordingDial dial;
    layer.connections = {{11, "Office", "modem", "COM1"}, {12, "Home", "isdn", "ISDN1"},
                         {13, "Lab", "modem", "COM2"}};
    layer.connectionStates = {{8192, 0}, {14, 0}, {8192, 0}};
    layer.connectionStatusErrors = {netdial::kInvalidHandle, 0, 606};
    ASSERT_EQ(dial.SetAction(4), 0);
    EXPECT_EQ(dial.connections, (std::vector<std::string> {"11 Office modem COM1 The handle is invalid.",
                                                            "12 Home isdn ISDN1 Authenticated",
                                                            "13 Lab modem COM2 The port is not connected.",
                                                            "0    "}));
}

TEST(NetDial, ErrorNumbersAreNeverReadAsStates)
{
    const struct {
        long error;
        const char* text;
    } cases[] = {
        {6, "The handle is invalid."},   // state 6 is "Authenticate: notify"
        {14, "[14] (no description available)"},
        {676, "The line is busy."},
        {752, "A syntax error was encountered while processing a script."},
        {4099, "Password expired"},   // the states beyond the error range keep their rows
    };
    for (const auto& c : cases)
        EXPECT_EQ(netdial::dialErrorText(c.error), c.text) << c.error;
    EXPECT_EQ(wb::dialStatusText(6), "Authenticate: notify");
}

TEST(NetDial, StatusTextsAndTextSizes)
{
    EXPECT_EQ(wb::dialStatusText(678), "There is no answer.");
    EXPECT_EQ(wb::dialStatusText(4099), "Password expired");
    EXPECT_EQ(wb::dialStatusText(9999), "[9999] (no description available)");
    RecordingDial dial;
    std::string longDomain(40, 'd');
    dial.SetDomain(longDomain.data());
    EXPECT_EQ(std::string(dial.GetDomain()), std::string(15, 'd'));
}

} // namespace
