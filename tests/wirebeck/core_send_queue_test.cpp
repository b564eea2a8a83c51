// SendQueue against a scripted connection: what the connection does not take waits and goes out
// first, in order; the limit refuses what would make more wait; a failed connection drops it.
#include "wirebeck/send_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A connection that takes what its script says, one entry per send: a count (all of it when
// larger than the piece), or -1 to fail the connection. Past the script it takes everything.
struct ScriptedConnection {
    std::vector<int> script;
    std::size_t turn = 0;
    std::string wire;
    int lastTaken = 0;

    int send(const char* data, std::size_t n)
    {
        const int allowed = turn < script.size() ? script[turn++] : int(n);
        if (allowed < 0)
            return 10054;
        lastTaken = std::min(allowed, int(n));
        wire.append(data, std::size_t(lastTaken));
        return std::size_t(lastTaken) == n ? 0 : wb::SendQueue::kWouldBlock;
    }
};

TEST(SendQueue, WhatIsNotTakenGoesOutFirstAndInOrder)
{
    struct Case {
        const char* name;
        std::size_t limit;
        std::vector<int> script;          // the connection's answers, in order
        std::vector<std::string> sends;   // messages sent one after another
        std::vector<int> results;         // what each Send answers
        std::string wireBeforeFlush;
        std::size_t waitingBeforeFlush;
        std::string wireAfterFlush;
    } const cases[] = {
        {"all taken", 100, {}, {"abc", "def"}, {0, 0}, "abcdef", 0, "abcdef"},
        {"part taken: the rest waits and goes before the next", 100, {2, 0}, {"abcd", "ef"}, {0, 0}, "ab", 4,
         "abcdef"},
        {"nothing taken: all of it waits", 100, {0}, {"abcd"}, {0}, "", 4, "abcd"},
        {"more than the limit would wait: refused whole", 5, {1, 0}, {"abcd", "efgh"}, {0, 10035}, "a", 3, "abcd"},
        {"no room to wait at all: only the rest of a message in part", 0, {2, 0, 0}, {"abcd", "ef"}, {0, 10035},
         "ab", 2, "abcd"},
        {"the connection fails: nothing waits", 100, {2, -1}, {"abcd", "ef"}, {0, 10054}, "ab", 0, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedConnection conn;
        conn.script = c.script;
        wb::SendQueue queue(c.limit);
        const auto send = [&](const char* d, std::size_t n) { return conn.send(d, n); };
        const auto sent = [&] { return conn.lastTaken; };
        std::vector<int> results;
        for (const std::string& m : c.sends)
            results.push_back(queue.Send(m.data(), m.size(), send, sent));
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(conn.wire, c.wireBeforeFlush);
        EXPECT_EQ(queue.Size(), c.waitingBeforeFlush);
        conn.script.clear();   // the connection takes everything from now on
        EXPECT_EQ(queue.Flush(send, sent), 0);
        EXPECT_EQ(conn.wire, c.wireAfterFlush);
        EXPECT_EQ(queue.Size(), 0u);
    }
}

} // namespace
