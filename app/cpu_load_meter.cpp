/*
 * Samples the kernel's aggregate processor counters from /proc/stat, or from a path set for tests,
 * and turns two successive samples into a load percentage. It also reads MemAvailable from
 * /proc/meminfo. The path, the first-sample flag and the previous sample are shared under one
 * mutex. SetProcStatPath, CreateCounterNameTable and FreeCounterNameTable each clear the flag, so
 * the next GetCpuLoadPercent takes a fresh baseline.
 */
#include "app/cpu_load_meter.h"

#include <fstream>
#include <mutex>
#include <sstream>

namespace {

std::mutex g_mutex;
std::string g_statPath;
bool g_firstSample = true;
CpuSample g_previous;

bool ReadSample(CpuSample* sample)
{
    std::ifstream in(g_statPath.empty() ? std::string("/proc/stat") : g_statPath);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    return ParseProcStat(text.str(), sample);
}

} // namespace

bool ParseProcStat(const std::string& text, CpuSample* sample)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Only the aggregate line starts with "cpu " and a space, so per-core lines such as "cpu0"
        // are skipped.
        if (line.rfind("cpu ", 0) != 0)
            continue;
        std::istringstream fields(line.substr(4));
        // user nice system idle iowait irq softirq steal (guest times are inside user/nice)
        std::uint64_t v[8] = {};
        int n = 0;
        while (n < 8 && (fields >> v[n]))
            ++n;
        // With fewer than four numbers there is no idle field. With four to seven, only the fields
        // read are summed, and v[4] stays 0.
        if (n < 4)
            return false;
        sample->idle = v[3] + v[4];
        sample->total = 0;
        for (int i = 0; i < n; ++i)
            sample->total += v[i];
        return true;
    }
    return false;
}

double CpuLoadBetween(const CpuSample& previous, const CpuSample& current)
{
    if (current.total <= previous.total)
        return 0.0;
    const double dTime = double(current.total - previous.total);
    // Idle is computed in double, so a falling idle counter gives a negative difference rather
    // than a wrapped one. For example, total going 1000 to 1200 and idle going 800 to 850 gives (1
    // - 50/200) x 100 = 75.
    const double dIdle = double(current.idle) - double(previous.idle);
    const double load = (1.0 - dIdle / dTime) * 100.0;
    return load < 0.0 ? 0.0 : load;
}

void SetProcStatPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_statPath = path;
    g_firstSample = true;
}

void CreateCounterNameTable()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_firstSample = true;
}

void FreeCounterNameTable()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_firstSample = true;
}

double GetCpuLoadPercent()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_firstSample) {
        if (!ReadSample(&g_previous))
            return 0.0;
        g_firstSample = false;
    }
    CpuSample current;
    if (!ReadSample(&current))
        return 0.0;
    // This is checked before CpuLoadBetween so that a sample with no elapsed ticks does not
    // replace the baseline.
    if (current.total <= g_previous.total)
        return 0.0;   // the previous sample stays
    const double load = CpuLoadBetween(g_previous, current);
    g_previous = current;
    return load;
}

std::uint64_t AvailablePhysicalMemory()
{
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t value = 0;
    std::string unit;
    // Each line is read as a key, a number and the rest of the line. The values are in kB, hence
    // the x 1024.
    while (in >> key >> value) {
        std::getline(in, unit);
        if (key == "MemAvailable:")
            return value * 1024;
    }
    return 0;
}
