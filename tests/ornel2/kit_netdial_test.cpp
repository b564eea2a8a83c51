// The dial-up family through its C interface, over the scripted dial-up layer (Linux has no
// dial-up service of its own).
#include "kit_peers.h"
#include "platform/netdial/dial_texts.h"
#include "platform/netdial/scripted_dial_layer.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>

using namespace kit_test;

namespace {

enum { pAction = 1, pCallbackNumber, pDomain, pHandle, pPassword, pPhonebook, pPhonebookEntry,
       pPhoneNumber, pUser };
enum { eConnectedEntry = 1, eError, ePhonebookEntry, eStatus };

class KitNetDial : public ::testing::Test {
protected:
    void SetUp() override
    {
        netdial::setDialLayer(&layer);
        dial = ornelNetDial_Init(&EventLog::callback, 0);
    }
    void TearDown() override
    {
        ornelNetDial_Close(dial);
        netdial::setDialLayer(nullptr);
    }
    int act(int a) { return ornelNetDial_Set(dial, pAction, 0, num(a), 0); }

    netdial::ScriptedDialLayer layer;
    EventLog log{dialLayout};
    void* dial = nullptr;
};

TEST(KitNetDialPlatform, WithoutADialUpServiceEveryActionSaysSo)
{
    netdial::setDialLayer(nullptr);
    void* d = ornelNetDial_Init(nullptr, 0);
    EXPECT_EQ(ornelNetDial_Set(d, pAction, 0, num(3), 0), 300);
    EXPECT_STREQ(ornelNetDial_GetLastError(d), "Can't load the RASAPI library.");
    ornelNetDial_Close(d);
}

TEST_F(KitNetDial, ListsEntriesAndConnectionsEndingWithAnEmptyRecord)
{
    EXPECT_EQ(act(3), 0);
    EXPECT_EQ(log.ids(), (std::vector<int>{ePhonebookEntry}));
    EXPECT_EQ(log.events[0].texts[0], "");

    log.events.clear();
    layer.entries = {"Office", "Home"};
    layer.connections = {{77, "Office", "modem", "USR 56k"}};
    layer.connectionStates = {{netdial::kConnected, 0}};
    EXPECT_EQ(act(3), 0);
    EXPECT_EQ(log.joined(ePhonebookEntry, 0), "OfficeHome");
    EXPECT_EQ(act(4), 0);
    ASSERT_EQ(log.count(eConnectedEntry), 2);
    const KitEvent& c = log.events[3];
    EXPECT_EQ(c.numbers[0], 77);
    EXPECT_EQ(c.texts[1] + "|" + c.texts[2] + "|" + c.texts[3] + "|" + c.texts[4], "Office|modem|USR 56k|Connected");
    EXPECT_EQ(log.events.back().numbers[0], 0);
}

TEST_F(KitNetDial, ConnectionWhoseStatusCannotBeReadGivesTheErrorText)
{
    layer.connections = {{77, "Office", "modem", "USR 56k"}};
    layer.connectionStates = {{netdial::kConnected, 0}};
    layer.connectionStatusErrors = {netdial::kInvalidHandle};
    EXPECT_EQ(act(4), 0);
    ASSERT_EQ(log.count(eConnectedEntry), 2);
    EXPECT_EQ(log.events[0].texts[4], "The handle is invalid.");
}

TEST_F(KitNetDial, DialReportsEachStepAndKeepsTheHandle)
{
    layer.dialSteps = {{netdial::kOpenPort, 0}, {netdial::kAuthenticate, 0}, {netdial::kConnected, 0}};
    ornelNetDial_Set(dial, pPhoneNumber, 0, "5551234", 0);
    ornelNetDial_Set(dial, pUser, 0, "joe", 0);
    ornelNetDial_Set(dial, pDomain, 0, "ABCDEFGHIJKLMNOPQRST", 0);
    EXPECT_EQ(text(ornelNetDial_Get(dial, pDomain, 0, nullptr)), "ABCDEFGHIJKLMNO");
    ASSERT_EQ(act(1), 0);
    EXPECT_EQ(ornelNetDial_Get(dial, pHandle, 0, nullptr), 4711);
    ASSERT_EQ(layer.dialed.size(), 1u);
    EXPECT_EQ(layer.dialed[0].phoneNumber, "5551234");
    EXPECT_EQ(layer.dialed[0].domain, "ABCDEFGHIJKLMNO");
    ASSERT_EQ(log.count(eStatus), 3);
    EXPECT_EQ(log.events[1].texts[2], "Authenticate");
    EXPECT_EQ(log.events[2].texts[2] + "/" + log.events[2].texts[3], "Connected/OK");

    // Hang up: polls until the connection is gone.
    log.events.clear();
    layer.hangUpPolls = {{netdial::kConnected, 0}};
    ASSERT_EQ(act(2), 0);
    EXPECT_EQ(layer.hungUp, (std::vector<long>{4711}));
    EXPECT_EQ(ornelNetDial_Get(dial, pHandle, 0, nullptr), 0);
    EXPECT_EQ(log.events.back().numbers[0], 8193);
    EXPECT_EQ(log.events.back().texts[2], "Disconnected");

    log.events.clear();
    EXPECT_EQ(act(2), 0);   // no handle: nothing to do
    EXPECT_TRUE(log.events.empty());
}

int g_nestedDial = 0, g_nestedHangUp = -1;

TEST_F(KitNetDial, ActionZeroWhileDialingHangsUpAndTheDialIsInterrupted)
{
    layer.dialSteps = {{netdial::kOpenPort, 0}, {netdial::kPortOpened, 0}};
    log.hook = [](void* object, const KitEvent& e) {
        if (e.id == eStatus && e.numbers[0] == netdial::kOpenPort) {
            g_nestedDial = static_cast<int>(ornelNetDial_Set(object, pAction, 0, num(1), 0));
            g_nestedHangUp = ornelNetDial_Set(object, pAction, 0, num(0), 0);
        }
    };
    EXPECT_EQ(act(1), 301);
    EXPECT_STREQ(ornelNetDial_GetLastError(dial), "Interrupted.");
    EXPECT_EQ(g_nestedDial, 143);
    EXPECT_EQ(g_nestedHangUp, 0);
    EXPECT_EQ(layer.hungUp, (std::vector<long>{4711}));
    EXPECT_EQ(ornelNetDial_Get(dial, pHandle, 0, nullptr), 0);
    EXPECT_EQ(ornelNetDial_Get(dial, pAction, 0, nullptr), 0);
}

TEST_F(KitNetDial, BusyLineFailsTheDialAndHangsUp)
{
    layer.dialSteps = {{netdial::kOpenPort, 0}, {netdial::kConnectDevice, netdial::kLineBusy}};
    EXPECT_EQ(act(1), 676);
    EXPECT_STREQ(ornelNetDial_GetLastError(dial), "The line is busy.");
    EXPECT_EQ(log.events.back().numbers[1], 676);
    EXPECT_EQ(log.events.back().texts[3], "The line is busy.");
    EXPECT_EQ(layer.hungUp.size(), 1u);
    EXPECT_EQ(ornelNetDial_Get(dial, pHandle, 0, nullptr), 0);
}

// A dial that stops to wait for input nobody can give is hung up and fails: no connection is
// left in Handle, and the result names why.
TEST_F(KitNetDial, DialPausedForInputFailsAndHangsUp)
{
    const struct {
        unsigned state, error;
        int result;
        const char* text;
    } cases[] = {
        {4096, 0, 703, "ERROR_INTERACTIVE_MODE"},
        {4097, 0, 703, "ERROR_INTERACTIVE_MODE"},
        {4098, 0, 703, "ERROR_INTERACTIVE_MODE"},
        {4099, 0, 648, "The specified password has expired."},
        {4097, 691, 691, "Access denied because username and/or password is invalid on the domain."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        layer.hungUp.clear();
        log.events.clear();
        layer.dialSteps = {{netdial::kOpenPort, 0}, {c.state, c.error}};
        EXPECT_EQ(act(1), c.result);
        EXPECT_STREQ(ornelNetDial_GetLastError(dial), c.text);
        EXPECT_EQ(ornelNetDial_Get(dial, pHandle, 0, nullptr), 0);
        EXPECT_EQ(ornelNetDial_Get(dial, pAction, 0, nullptr), 0);
        EXPECT_EQ(layer.hungUp, (std::vector<long>{4711}));
        ASSERT_EQ(log.count(eStatus), 2);
        EXPECT_EQ(log.events[1].numbers[0], static_cast<intptr_t>(c.state));
    }
}

TEST_F(KitNetDial, PhonebookEntryTakesItsStoredCredentials)
{
    layer.dialSteps = {{netdial::kConnected, 0}};
    layer.storedCredentials = {1 | 4, "stored-user", "never-copied", "DOM"};
    ornelNetDial_Set(dial, pPhonebookEntry, 0, "Office", 0);
    ASSERT_EQ(act(1), 0);
    ASSERT_EQ(layer.dialed.size(), 1u);
    EXPECT_EQ(layer.dialed[0].entryName, "Office");
    EXPECT_EQ(layer.dialed[0].user, "stored-user");
    EXPECT_EQ(layer.dialed[0].password, "");
    EXPECT_EQ(layer.dialed[0].domain, "DOM");
}

// Every remote-access error number has its row, worded as the service describes it; numbers
// outside the range read as having no description.
TEST(KitNetDialTexts, EveryRemoteAccessErrorHasItsDescription)
{
    for (long n = 600; n <= 752; ++n)
        EXPECT_EQ(netdial::dialText(n).find("no description available"), std::string::npos) << n;

    const struct {
        long number;
        const char* text;
    } cases[] = {
        {599, "[599] (no description available)"},
        {600, "An operation is pending."},
        {605, "The port information specified cannot be set."},
        {627, "Cannot find the specified key."},
        {648, "The specified password has expired."},
        {649, "The specified account does not have remote access permissions."},
        {675, "Cannot read the usage from the media .INI file."},
        {681, "The modem (or other connecting device) reported a general error."},
        {692, "A hardware failure has occurred in the port or attached device"},
        {702, "Device response received when none expected."},
        {703, "ERROR_INTERACTIVE_MODE"},
        {707, "An X.25 diagnostic indication was received."},
        {717, "No IP addresses are available in the static pool of remote access IP addresses."},
        {719, "The connection was terminated by the remote computer."},
        {744, "The system cannot use the IPX network number assigned by the remote computer. "
              "Additional information is provided in the event log."},
        {752, "A syntax error was encountered while processing a script."},
        {753, "[753] (no description available)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(netdial::dialText(c.number), c.text) << c.number;
        EXPECT_EQ(netdial::dialErrorText(c.number), c.text) << c.number;
    }
}

// Each text property keeps as many characters as its width: 128 for the numbers, 256 for the
// paths and credentials, 15 for the domain.
TEST_F(KitNetDial, TextPropertiesKeepTheirWholeWidth)
{
    const std::string longText(400, 'x');
    const struct { int property; std::size_t kept; } cases[] = {
        {pCallbackNumber, 128}, {pDomain, 15}, {pPassword, 256}, {pPhonebook, 256},
        {pPhonebookEntry, 256}, {pPhoneNumber, 128}, {pUser, 256},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(ornelNetDial_Set(dial, c.property, 0, longText.c_str(), 0), 0) << c.property;
        EXPECT_EQ(text(ornelNetDial_Get(dial, c.property, 0, nullptr)).size(), c.kept) << c.property;
    }
}

// An error's text is at most what the error text holds (150 characters with its end).
TEST(KitNetDialTexts, ErrorTextsKeepToTheirBuffer)
{
    for (long n = 600; n <= 752; ++n)
        EXPECT_LE(netdial::dialErrorText(n).size(), 149u) << n;
    EXPECT_EQ(netdial::dialErrorText(725).size(), 149u);
    EXPECT_EQ(netdial::dialErrorText(600), "An operation is pending.");
}

TEST_F(KitNetDial, RefusedDialGivesTheErrorText)
{
    layer.dialResult = netdial::kEntryNotFound;
    EXPECT_EQ(act(1), 623);
    EXPECT_STREQ(ornelNetDial_GetLastError(dial), "Cannot find the phone book entry.");
    layer.dialResult = 999;
    EXPECT_EQ(act(1), 999);
    EXPECT_STREQ(ornelNetDial_GetLastError(dial), "[999] (no description available)");
}

// The application's quit, or the close of one of the caller's windows, while the dial waits to
// connect or while a hang-up polls, ends the wait: the action gives 0 long before it would have
// ended by itself; the close is dropped, as DoEvents drops it.
TEST_F(KitNetDial, QuitOrCloseWhileDialingOrHangingUpEndsTheWait)
{
    using namespace std::chrono;
    Watchdog watchdog("a dial told to quit or closed", seconds(120));
    layer.dialSteps = {{netdial::kOpenPort, 0}};
    layer.connections = {{4711, "Office", "modem", "USR 56k"}};
    layer.connectionStates = {{netdial::kPortOpened, 0}};   // never connects
    class Window final : public QObject {
    public:
        int closes = 0;
        bool event(QEvent* e) override
        {
            closes += e->type() == QEvent::Close;
            return e->type() == QEvent::Close || QObject::event(e);
        }
    };
    const struct {
        int action;   // the hang-up follows the dial, whose handle stays
        bool quit;
    } cases[] = {{1, true}, {2, true}, {1, false}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action == 1 ? "dial" : "hang-up") + (c.quit ? ", quit" : ", close"));
        layer.hangUpPolls.assign(60, {netdial::kConnected, 0});   // half a minute of polling
        Window window;
        QTimer::singleShot(300, &window, [&] {
            if (c.quit)
                QCoreApplication::exit(0);
            else
                QCoreApplication::postEvent(&window, new QEvent(QEvent::Close));
        });
        const auto start = steady_clock::now();
        EXPECT_EQ(act(c.action), 0);
        EXPECT_LT(steady_clock::now() - start, seconds(15));
        EXPECT_EQ(ornelNetDial_Get(dial, pAction, 0, nullptr), 0);
        EXPECT_EQ(ornelNetDial_Get(dial, pHandle, 0, nullptr), c.action == 1 ? 4711 : 0);
        EXPECT_EQ(window.closes, 0);
        if (c.quit) {
            // The quit stays in force until the application's own loop runs again.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
    }
}

// The host closes the object from inside the dial's own Status event: the dial ends.
TEST(KitNetDialClose, ClosedInsideItsOwnStatusEventEndsTheDial)
{
    Watchdog watchdog("a dial closed inside its own event");
    netdial::ScriptedDialLayer layer;
    netdial::setDialLayer(&layer);
    layer.dialSteps = {{netdial::kOpenPort, 0}};
    layer.connections = {{4711, "Office", "modem", "USR 56k"}};
    layer.connectionStates = {{netdial::kPortOpened, 0}};   // never connects by itself
    static int statusEvents = 0;
    statusEvents = 0;
    void* d = ornelNetDial_Init([](void* object, int id, int, intptr_t*, int*) {
        if (id == eStatus && ++statusEvents == 1)
            ornelNetDial_Close(object);
        return 0;
    }, 0);
    ornelNetDial_Set(d, pPhoneNumber, 0, "5551234", 0);
    ornelNetDial_Set(d, pAction, 0, num(1), 0);
    EXPECT_EQ(statusEvents, 1);
    netdial::setDialLayer(nullptr);
}

} // namespace
