#pragma once
// The machine's processor load for the status bar, from the kernel's counters in /proc/stat
// (the "cpu" line: time spent per state, in clock ticks). Each call samples the counters and
// gives the load since the previous call; the first call takes both samples at once.
// Every failure gives 0. Also the available physical memory (/proc/meminfo "MemAvailable").

#include <cstdint>
#include <string>

// Start-up and exit of the meter (the counter table of the design has nothing to hold here:
// they reset the sampling state).
void CreateCounterNameTable();
void FreeCounterNameTable();

// Load in percent since the previous call (0 on any failure, never negative).
double GetCpuLoadPercent();

// One sample of the "cpu" line: idle time (idle + iowait) and total time, in ticks.
struct CpuSample {
    std::uint64_t idle = 0;
    std::uint64_t total = 0;
};
// Parses the text of /proc/stat; false when it has no usable "cpu" line.
bool ParseProcStat(const std::string& text, CpuSample* sample);
// Load between two samples: (1 - dIdle / dTotal) x 100; 0 when no time passed or the result
// would be negative.
double CpuLoadBetween(const CpuSample& previous, const CpuSample& current);
// Where the samples are read (tests point it to a file of their own); empty for /proc/stat.
void SetProcStatPath(const std::string& path);

// Available physical memory in bytes (0 when unknown).
std::uint64_t AvailablePhysicalMemory();
