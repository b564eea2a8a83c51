#pragma once
// TQ_VECTOR_CLONES: the function is built twice, for the processors' wider vector registers
// (AVX2) and for any x86-64; the loader picks one for the machine. The formula engine's column
// runs are built so, and so is every hand loop a benchmark compares them with, so that both are
// built with the same instruction set.
// Under the thread sanitizer the loader would run the picking code before the sanitizer has
// started, which ends the program at once: one build there.
#if defined(__SANITIZE_THREAD__)
#define TQ_VECTOR_CLONES
#else
#define TQ_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
