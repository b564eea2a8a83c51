// The Winsock binding, the result finisher and the library's error texts.
#include "wirebeck/error_holder.h"
#include "wirebeck/error_texts.h"
#include "wirebeck/ipport.h"
#include "wirebeck/socket_ops.h"
#include "wirebeck/winsock_binding.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>

namespace {

struct TextCase {
    int code;
    const char* text;
};

class ResultTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ResultTexts, FinisherGivesTableTextOrFallback)
{
    wb::ErrorHolder holder;
    EXPECT_EQ(holder.finish(GetParam().code), GetParam().code);
    ASSERT_NE(holder.GetLastError(), nullptr);
    EXPECT_STREQ(holder.GetLastError(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ResultTexts,
    ::testing::Values(TextCase{10061, "[10061] Connection refused."},
                      TextCase{10093, "[10093] Winsock not loaded yet (WSANOTINITIALISED)."},
                      TextCase{11001, "[11001] Host not found."},
                      TextCase{999, "[999] (no description available)"},
                      TextCase{301, "Interrupted."},
                      TextCase{200, "Out of memory."},
                      // Result texts are cut to 69 characters.
                      TextCase{11002, "[11002] Non-authoritative 'Host not found' (try again or check DNS se"}));

TEST(ResultTexts, SuccessLeavesTextAndOwnTextWins)
{
    wb::ErrorHolder holder;
    EXPECT_EQ(holder.finish(0), 0);
    EXPECT_EQ(holder.GetLastError(), nullptr);
    EXPECT_EQ(holder.fail(106, "own text"), 106);
    EXPECT_STREQ(holder.GetLastError(), "own text");
}

TEST(ResultTexts, EventTextsAndErrnoMapping)
{
    EXPECT_EQ(wb::statusDescription(0), "OK");
    EXPECT_EQ(wb::statusDescription(11002),
              "[11002] Non-authoritative 'Host not found' (try again or check DNS setup).");
    EXPECT_EQ(wb::winsockErrorFromErrno(ECONNREFUSED), 10061);
    EXPECT_EQ(wb::winsockErrorFromErrno(EWOULDBLOCK), 10035);
    EXPECT_EQ(wb::winsockErrorFromErrno(EADDRINUSE), 10048);
}

// These run while no other component of the process holds the binding.
class WinsockBindingTest : public ::testing::Test {
protected:
    void TearDown() override { wb::WinsockBinding::instance().setPath(""); }
};

TEST_F(WinsockBindingTest, MissingLibraryFailsWithReason)
{
    IPPort port;
    port.SetWinsockPath("/nonexistent/wsock32.so");
    EXPECT_STREQ(port.GetWinsockPath(), "/nonexistent/wsock32.so");
    EXPECT_EQ(port.SetWinsockLoaded(1), 0);
    EXPECT_EQ(port.GetWinsockLoaded(), 0);
    EXPECT_STREQ(port.GetWinsockInfo(), "Could not load Winsock DLL.");
    port.SetWinsockPath("");
    EXPECT_STREQ(port.GetWinsockPath(), "WSOCK32.DLL");
}

// While a library named by the path is loaded, the path reads as its full file name, and that
// name is then the configured path; the system's own layer keeps its name.
TEST_F(WinsockBindingTest, LoadedLibraryPathReadsAsItsFullFileName)
{
    IPPort port;
    port.SetWinsockPath("libm.so.6");
    EXPECT_STREQ(port.GetWinsockPath(), "libm.so.6") << "not loaded: the configured path";
    ASSERT_EQ(port.SetWinsockLoaded(1), 0);
    ASSERT_EQ(port.GetWinsockLoaded(), 1) << port.GetWinsockInfo();
    const std::string full = port.GetWinsockPath();
    EXPECT_EQ(full.front(), '/') << full;
    EXPECT_TRUE(full.ends_with("/libm.so.6")) << full;
    port.SetWinsockLoaded(0);
    EXPECT_EQ(std::string(port.GetWinsockPath()), full) << "the full name became the configured path";

    port.SetWinsockPath("");
    ASSERT_EQ(port.SetWinsockLoaded(1), 0);
    EXPECT_STREQ(port.GetWinsockPath(), "WSOCK32.DLL");
    port.SetWinsockLoaded(0);
}

TEST_F(WinsockBindingTest, WithoutBindingEverySocketCallFailsWith10093)
{
    IPPort port;
    ASSERT_EQ(port.SetRemoteHost(const_cast<char*>("127.0.0.1")), 0);
    ASSERT_EQ(port.SetRemotePort(7), 0);
    EXPECT_EQ(port.SetConnected(1), 10093);
    EXPECT_STREQ(port.GetLastError(), "[10093] Winsock not loaded yet (WSANOTINITIALISED).");
    EXPECT_EQ(port.GetSocketHandle(), -1);
}

TEST_F(WinsockBindingTest, ReferencesAreCountedPerComponent)
{
    auto& binding = wb::WinsockBinding::instance();
    IPPort a;
    IPPort b;
    a.SetWinsockLoaded(1);
    a.SetWinsockLoaded(1);   // one reference only
    EXPECT_EQ(binding.referenceCount(), 1);
    b.SetWinsockLoaded(0);   // holds none: nothing happens
    EXPECT_EQ(binding.referenceCount(), 1);
    b.SetWinsockLoaded(1);
    EXPECT_EQ(binding.referenceCount(), 2);
    EXPECT_STREQ(a.GetWinsockStatus(), "Running");
    EXPECT_GT(a.GetWinsockMaxSockets(), 0);

    // One release: the table stays bound, but the shared record reads "Down".
    a.SetWinsockLoaded(0);
    EXPECT_EQ(binding.referenceCount(), 1);
    EXPECT_STREQ(b.GetWinsockStatus(), "Down");
    EXPECT_STREQ(b.GetWinsockInfo(), "");
    EXPECT_EQ(b.GetWinsockMaxDatagramSize(), 0);
    const wb::Socket s = wb::ws().socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_GE(s, 0);
    wb::ws().closesocket(s);

    // The component's destruction gives its reference back: stubs again.
    { IPPort c; c.SetWinsockLoaded(1); EXPECT_EQ(binding.referenceCount(), 2); }
    b.SetWinsockLoaded(0);
    EXPECT_EQ(binding.referenceCount(), 0);
    EXPECT_EQ(wb::ws().socket(AF_INET, SOCK_DGRAM, 0), wb::kInvalidSocket);
    EXPECT_EQ(wb::ws().WSAGetLastError(), 10093);
}

TEST_F(WinsockBindingTest, RefusedStartupGivesItsReferenceBack)
{
    auto& binding = wb::WinsockBinding::instance();
    IPPort holder;
    holder.SetWinsockLoaded(1);
    ASSERT_EQ(binding.referenceCount(), 1);
    const auto saved = wb::ws().WSAStartup;
    wb::ws().WSAStartup = [](std::uint16_t, wb::StartupRecord*) { return 10092; };
    IPPort refused;
    EXPECT_EQ(refused.SetWinsockLoaded(1), 0);
    EXPECT_EQ(refused.GetWinsockLoaded(), 0);
    EXPECT_STREQ(refused.GetWinsockInfo(), "Version not supported.");
    EXPECT_EQ(binding.referenceCount(), 1);
    wb::ws().WSAStartup = saved;
}

TEST_F(WinsockBindingTest, InjectedFailureIsReportedWithItsText)
{
    IPPort port;
    port.SetWinsockLoaded(1);
    ASSERT_EQ(port.GetWinsockLoaded(), 1);
    const auto saved = wb::ws().connect;
    wb::ws().connect = [](wb::Socket, const sockaddr*, socklen_t) {
        wb::ws().WSASetLastError(10051);
        return wb::kSocketError;
    };
    port.SetRemoteHost(const_cast<char*>("127.0.0.1"));
    port.SetRemotePort(9);
    EXPECT_EQ(port.SetConnected(1), 10051);
    EXPECT_STREQ(port.GetLastError(), "[10051] Network is unreachable.");
    EXPECT_EQ(port.GetSocketHandle(), -1);
    wb::ws().connect = saved;
}

} // namespace
