// The expression automation object: its methods directly, and over a private session bus with
// gdbus as the outside client.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>

#include "fake_market_data.h"
#include "formula/expression_object.h"
#include "formula/expression_object_server.h"
#include "test_support.h"

using tq::test::ScopedFakeMarketData;

namespace {

constexpr int kLastField = 3;

TEST(ExpressionObject, MethodsWithoutAFormula)
{
    ExpressionObject o;
    EXPECT_EQ(o.GetErrorCount(), 0);
    EXPECT_EQ(o.GetErrorString(0), "");
    EXPECT_EQ(o.GetValue(), 0.0);
    EXPECT_EQ(o.GetString(), "");
    EXPECT_FALSE(o.IsChanged());
    o.ClearChanged();
}

TEST(ExpressionObject, ValueArrivesWithTheData)
{
    ScopedFakeMarketData fake;
    ExpressionObject o;
    ASSERT_TRUE(o.CreateExpression("IBM", "Last * 2"));
    EXPECT_TRUE(o.IsChanged());          // a new parser reports changed ...
    EXPECT_EQ(o.GetValue(), 0.0);        // ... but has no value before the data arrive
    o.ClearChanged();
    fake.md.SetQuote("IBM", kLastField, 10.5);
    EXPECT_TRUE(o.IsChanged());
    EXPECT_EQ(o.GetValue(), 21.0);

    ASSERT_TRUE(o.CreateExpression("MSFT", "Last"));
    EXPECT_EQ(o.GetSymbol(), "MSFT");
    EXPECT_EQ(o.GetExpression(), "Last");
    fake.md.SetQuote("MSFT", kLastField, 3.25, "3.25");
    EXPECT_EQ(o.GetValue(), 3.25);
    EXPECT_EQ(o.GetString(), "3.25");

    // A quoted text is its own string.
    ASSERT_TRUE(o.CreateExpression("MSFT", "'abc'"));
    EXPECT_EQ(o.GetString(), "abc");
}

TEST(ExpressionObject, FormulaWithErrorsIsHeldAndExplained)
{
    ExpressionObject o;
    EXPECT_FALSE(o.CreateExpression("IBM", "Last >"));
    EXPECT_EQ(o.GetErrorCount(), 1);
    EXPECT_EQ(o.GetErrorString(0), "ERROR: The expression can not end with an operator");
    EXPECT_EQ(o.GetErrorString(1), "");
    EXPECT_EQ(o.GetExpression(), "Last >");
}

// A formula the engine cannot read is refused with its error line, never held for a value.
TEST(ExpressionObject, FormulaThatDoesNotReadIsRefused)
{
    ScopedFakeMarketData fake;
    fake.md.SetQuote("IBM", kLastField, 15.0);
    const struct {
        const char* formula;
        const char* error;
    } cases[] = {
        {"Last > 10 < 20", "ERROR: Invalid Operator Sequence"},
        {"1 ! 0", "ERROR: An operator between two tokens"},
        {"( * 3)", "ERROR: The expression can not being with an operator, unless it is a + or -"},
        {"()", "ERROR: Invalid expression"},
    };
    for (const auto& c : cases) {
        ExpressionObject o;
        EXPECT_FALSE(o.CreateExpression("IBM", c.formula)) << c.formula;
        EXPECT_EQ(o.GetErrorCount(), 1) << c.formula;
        EXPECT_EQ(o.GetErrorString(0), c.error) << c.formula;
    }
}

TEST(ExpressionObject, LiveCountFollowsObjects)
{
    const int before = ExpressionObject::LiveCount();
    {
        CExpressionObjectServer server;   // not registered: objects still work in-process
        const QDBusObjectPath a = server.Create();
        server.Create();
        EXPECT_EQ(ExpressionObject::LiveCount(), before + 2);
        EXPECT_TRUE(server.Release(a));
        EXPECT_FALSE(server.Release(a));
        EXPECT_EQ(server.ObjectCount(), 1);
    }
    EXPECT_EQ(ExpressionObject::LiveCount(), before);
}

// Runs gdbus against this process while its event loop keeps serving; its standard output and
// standard error.
struct GdbusReply {
    QString out;
    QString err;
};

GdbusReply RunGdbus(const QStringList& args)
{
    QProcess p;
    p.start(tq::test::findProgram("gdbus"),
            QStringList{"call", "--session", "--dest", CExpressionObjectServer::kServiceName} +
                args);
    EXPECT_TRUE(tq::test::waitFor([&] { return p.state() == QProcess::NotRunning; }))
        << args.join(' ').toStdString();
    return {QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(p.readAllStandardError()).trimmed()};
}

// The reply text of a gdbus call that must succeed.
QString Gdbus(const QStringList& args)
{
    const GdbusReply reply = RunGdbus(args);
    EXPECT_TRUE(reply.err.isEmpty()) << reply.err.toStdString();
    return reply.out;
}

const QStringList kFactory{"--object-path", "/ExpressionObject", "--method"};
const QString kCreate = "SkellanQuote.ExpressionObject.Factory.Create";
const QString kRelease = "SkellanQuote.ExpressionObject.Factory.Release";

// A client of its own on the session bus (its own connection and bus name), held by the test for
// as long as it needs the objects it creates.
class BusClient {
public:
    explicit BusClient(const QString& name)
        : m_name(name), m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name))
    {
    }
    ~BusClient() { QDBusConnection::disconnectFromBus(m_name); }
    bool IsConnected() const { return m_bus.isConnected(); }

    // Calls a factory method and waits (serving this process's events) for the reply.
    QDBusMessage CallFactory(const QString& method, const QVariantList& args = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            CExpressionObjectServer::kServiceName, CExpressionObjectServer::kFactoryPath,
            "SkellanQuote.ExpressionObject.Factory", method);
        call.setArguments(args);
        QDBusPendingCall pending = m_bus.asyncCall(call);
        EXPECT_TRUE(tq::test::waitFor([&] { return pending.isFinished(); })) << method.toStdString();
        return pending.reply();
    }
    QString Create()
    {
        const QDBusMessage reply = CallFactory("Create");
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QString();
        return reply.arguments().at(0).value<QDBusObjectPath>().path();
    }

private:
    QString m_name;
    QDBusConnection m_bus;
};

// Runs one bus test again inside a private session bus (never the user's own); false when it
// must run here, in that private bus.
bool RanInAPrivateBus(const char* testName)
{
    if (qEnvironmentVariable("TQ_PRIVATE_SESSION_BUS") == "1")
        return false;
    const QString runner = tq::test::findProgram("dbus-run-session");
    if (runner.isEmpty() || tq::test::findProgram("gdbus").isEmpty()) {
        ADD_FAILURE() << "dbus-run-session or gdbus missing";
        return true;
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TQ_PRIVATE_SESSION_BUS", "1");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(runner, {"--", QCoreApplication::applicationFilePath(),
                     QStringLiteral("--gtest_filter=%1").arg(QLatin1String(testName))});
    EXPECT_TRUE(p.waitForFinished(120000));
    const QByteArray out = p.readAll();
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    return true;
}

TEST(ExpressionObjectBus, GdbusSetsAFormulaAndReadsItsValue)
{
    if (RanInAPrivateBus("ExpressionObjectBus.GdbusSetsAFormulaAndReadsItsValue"))
        return;

    ScopedFakeMarketData fake;
    fake.md.SetQuote("IBM", kLastField, 12.5);
    CExpressionObjectServer server;
    ASSERT_TRUE(server.Register());

    // The object is created by a client that stays; gdbus, a new client on every call, uses it.
    BusClient owner("tq-test-owner");
    ASSERT_TRUE(owner.IsConnected());
    ASSERT_EQ(owner.Create(), "/ExpressionObject/1");
    const QStringList object{"--object-path", "/ExpressionObject/1", "--method"};
    const QString iface = "SkellanQuote.ExpressionObject.";

    EXPECT_EQ(Gdbus(object + QStringList{iface + "CreateExpression", "IBM", "Last * 2 + 1"}),
              "(true,)");
    EXPECT_EQ(Gdbus(object + QStringList{iface + "GetValue"}), "(26.0,)");
    EXPECT_EQ(Gdbus(object + QStringList{iface + "IsChanged"}), "(true,)");
    Gdbus(object + QStringList{iface + "ClearChanged"});
    EXPECT_EQ(Gdbus(object + QStringList{iface + "IsChanged"}), "(false,)");
    EXPECT_EQ(Gdbus(object + QStringList{iface + "GetSymbol"}), "('IBM',)");

    EXPECT_EQ(Gdbus(object + QStringList{iface + "CreateExpression", "IBM", "Last >"}),
              "(false,)");
    EXPECT_EQ(Gdbus(object + QStringList{iface + "GetErrorString", "0"}),
              "('ERROR: The expression can not end with an operator',)");

    const QDBusMessage released = owner.CallFactory(
        "Release", {QVariant::fromValue(QDBusObjectPath("/ExpressionObject/1"))});
    ASSERT_EQ(released.type(), QDBusMessage::ReplyMessage) << released.errorMessage().toStdString();
    EXPECT_EQ(released.arguments().value(0).toBool(), true);
    EXPECT_EQ(server.ObjectCount(), 0);
}

// A client that ends without Release gives its objects back: nothing keeps the program alive
// for a program that is gone.
TEST(ExpressionObjectBus, ObjectsOfAClientThatLeavesAreReleased)
{
    if (RanInAPrivateBus("ExpressionObjectBus.ObjectsOfAClientThatLeavesAreReleased"))
        return;

    CExpressionObjectServer server;
    ASSERT_TRUE(server.Register());
    const int before = ExpressionObject::LiveCount();

    // gdbus creates and exits at once, never calling Release.
    EXPECT_EQ(Gdbus(kFactory + QStringList{kCreate}), "(objectpath '/ExpressionObject/1',)");
    EXPECT_TRUE(tq::test::waitFor([&] { return ExpressionObject::LiveCount() == before; }))
        << ExpressionObject::LiveCount();
    EXPECT_EQ(server.ObjectCount(), 0);

    // A client that stays keeps its objects until it goes.
    {
        BusClient client("tq-test-leaving");
        ASSERT_TRUE(client.IsConnected());
        ASSERT_FALSE(client.Create().isEmpty());
        ASSERT_FALSE(client.Create().isEmpty());
        EXPECT_EQ(server.ObjectCount(), 2);
        // A round trip through the bus after the creations: a wrong early release would show.
        Gdbus({"--object-path", "/ExpressionObject/2", "--method",
               "SkellanQuote.ExpressionObject.GetSymbol"});
        EXPECT_EQ(server.ObjectCount(), 2);
    }
    EXPECT_TRUE(tq::test::waitFor([&] { return ExpressionObject::LiveCount() == before; }))
        << ExpressionObject::LiveCount();
    EXPECT_EQ(server.ObjectCount(), 0);
}

// Only the client that created an object releases it.
TEST(ExpressionObjectBus, ReleaseByAnotherClientIsRefused)
{
    if (RanInAPrivateBus("ExpressionObjectBus.ReleaseByAnotherClientIsRefused"))
        return;

    CExpressionObjectServer server;
    ASSERT_TRUE(server.Register());
    BusClient owner("tq-test-creator");
    ASSERT_TRUE(owner.IsConnected());
    const QString path = owner.Create();
    ASSERT_EQ(path, "/ExpressionObject/1");

    const GdbusReply other = RunGdbus(kFactory + QStringList{kRelease, path});
    EXPECT_TRUE(other.out.isEmpty()) << other.out.toStdString();
    EXPECT_TRUE(other.err.contains("org.freedesktop.DBus.Error.AccessDenied"))
        << other.err.toStdString();
    EXPECT_EQ(server.ObjectCount(), 1);

    // An object that does not exist is no refusal: the answer stays false.
    EXPECT_EQ(Gdbus(kFactory + QStringList{kRelease, "/ExpressionObject/9"}), "(false,)");

    const QDBusMessage mine = owner.CallFactory("Release", {QVariant::fromValue(QDBusObjectPath(path))});
    ASSERT_EQ(mine.type(), QDBusMessage::ReplyMessage) << mine.errorMessage().toStdString();
    EXPECT_EQ(mine.arguments().value(0).toBool(), true);
    EXPECT_EQ(server.ObjectCount(), 0);
}

} // namespace
