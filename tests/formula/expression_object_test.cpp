// The expression automation object: its methods directly, and over a private session bus with
// gdbus as the outside client.
#include <gtest/gtest.h>

#include <QCoreApplication>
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

// Runs gdbus against this process while its event loop keeps serving; the reply text.
QString Gdbus(const QStringList& args)
{
    QProcess p;
    p.start(tq::test::findProgram("gdbus"),
            QStringList{"call", "--session", "--dest", CExpressionObjectServer::kServiceName} +
                args);
    EXPECT_TRUE(tq::test::waitFor([&] { return p.state() == QProcess::NotRunning; }))
        << args.join(' ').toStdString();
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(ExpressionObjectBus, GdbusCreatesAnObjectSetsAFormulaAndReadsItsValue)
{
    if (qEnvironmentVariable("TQ_PRIVATE_SESSION_BUS") != "1") {
        // Never the user's own session bus: run this test again inside a private one.
        const QString runner = tq::test::findProgram("dbus-run-session");
        if (runner.isEmpty() || tq::test::findProgram("gdbus").isEmpty())
            GTEST_SKIP() << "dbus-run-session or gdbus missing";
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TQ_PRIVATE_SESSION_BUS", "1");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(runner, {"--", QCoreApplication::applicationFilePath(),
                         "--gtest_filter=ExpressionObjectBus.*"});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QByteArray out = p.readAll();
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return;
    }

    ScopedFakeMarketData fake;
    fake.md.SetQuote("IBM", kLastField, 12.5);
    CExpressionObjectServer server;
    ASSERT_TRUE(server.Register());

    const QString created = Gdbus({"--object-path", "/ExpressionObject", "--method",
                                   "SkellanQuote.ExpressionObject.Factory.Create"});
    ASSERT_EQ(created, "(objectpath '/ExpressionObject/1',)");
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

    EXPECT_EQ(Gdbus({"--object-path", "/ExpressionObject", "--method",
                     "SkellanQuote.ExpressionObject.Factory.Release", "/ExpressionObject/1"}),
              "(true,)");
    EXPECT_EQ(server.ObjectCount(), 0);
}

} // namespace
