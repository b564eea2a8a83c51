#pragma once
// What every benchmark program's main does once its Qt application is made.

#include <benchmark/benchmark.h>

namespace tq::bench {

// Runs the benchmarks the command line selects (Google Benchmark's own options) and returns the
// program's exit code. The caller makes its Qt application first, from the same arguments.
inline int RunSelectedBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace tq::bench
