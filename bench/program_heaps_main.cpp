// The entry point of the benchmarks that measure what the program does: the
// allocator is set up as the program sets it up at start (its few heaps are
// shared by every thread), then the benchmarks run.

#include <benchmark/benchmark.h>

#include "common/page_memory.hpp"

int main(int argc, char** argv) {
    if (!kavrin::set_up_heaps()) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
