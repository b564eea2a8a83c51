/*
 * Writes formatted diagnostic text to a log file that is opened lazily and kept open, then passes
 * a copy to an optional sink; trace text goes to qDebug instead.
 */
#include "util/debug_log.h"

#include "util/home_folder.h"

#include <QtGlobal>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

std::mutex g_logMutex;   // guards g_logFile and g_sink
FILE* g_logFile = nullptr;
DebugLogSink g_sink;

constexpr size_t kMaxWindowText = 527;

// vsnprintf consumes the argument list, so a copy is kept for the second pass when the text needs
// more than 1023 characters; a format error (negative n) gives an empty string.
std::string FormatV(const char* format, va_list ap)
{
    va_list ap2;
    va_copy(ap2, ap);
    char small[1024];
    const int n = vsnprintf(small, sizeof small, format, ap);
    std::string out;
    if (n >= 0 && n < int(sizeof small)) {
        out.assign(small, size_t(n));
    } else if (n >= 0) {
        std::vector<char> big(size_t(n) + 1);
        vsnprintf(big.data(), big.size(), format, ap2);
        out.assign(big.data(), size_t(n));
    }
    va_end(ap2);
    return out;
}

} // namespace

std::string DebugLogPath()
{
    return ProgramHomePath(QStringLiteral("debug.log")).toStdString();
}

void DebugLog(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string text = FormatV(format, ap);
    va_end(ap);

    // The sink is copied under the lock and called after the lock is released, so a sink that
    // itself logs does not wait on the mutex this call holds.
    DebugLogSink sink;
    {
        std::lock_guard lock(g_logMutex);
        if (!g_logFile) {
            EnsureProgramHomeFolder();
            g_logFile = std::fopen(DebugLogPath().c_str(), "a");   // retried on the next call
        }
        if (g_logFile) {
            std::fwrite(text.data(), 1, text.size(), g_logFile);
            std::fflush(g_logFile);
        }
        sink = g_sink;
    }
    if (sink)
        sink(text.substr(0, kMaxWindowText));
}

void CloseDebugLog()
{
    std::lock_guard lock(g_logMutex);
    if (g_logFile) {
        std::fclose(g_logFile);
        g_logFile = nullptr;
    }
}

void SetDebugLogSink(DebugLogSink sink)
{
    std::lock_guard lock(g_logMutex);
    g_sink = std::move(sink);
}

void TraceMessage(const char* format, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, format);
    // Longer text is cut to 511 characters plus the terminator.
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    qDebug("%s", buf);
}
