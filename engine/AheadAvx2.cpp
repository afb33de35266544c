// The standard step in the lanes of AVX2 registers, reached only after a run-time
// check of the processor (see Ahead.cpp). Only this unit is built for AVX2 (-mavx2,
// set by the build for this file alone), and it defines nothing inline that other
// units share, so no AVX2 code leaks into the rest of the program. No FMA: each lane
// rounds every operation as the scalar step.
#include <cstdint>

#include <immintrin.h>

// Where the unit is compiled without the build's -mavx2 (a tool, a hand compile), the
// functions defined below still get AVX2, and the headers above stay as they are.
#if !defined(__AVX2__) && defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#elif !defined(__AVX2__)
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "AheadKernels.h"

namespace ahead {
namespace {

// Groups of lanes stepped side by side, so that their dependency chains overlap: for
// one at a time and GroupLanes two; for RefillLanes as many as fit the registers
// (measured: three were faster than two in double, slower in float).
constexpr int kGroups = 2;
constexpr int kFloatGroups = 2;
constexpr int kDoubleGroups = 3;

struct FloatLanes {
  using Value = float;
  using Vec = __m256;
  using Count = __m256i;
  static constexpr int kLanes = 8;
  static Vec Load(const float* p) { return _mm256_load_ps(p); }
  static void Store(float* p, Vec v) { _mm256_store_ps(p, v); }
  static Vec Set1(float v) { return _mm256_set1_ps(v); }
  static Vec Add(Vec a, Vec b) { return _mm256_add_ps(a, b); }
  static Vec Sub(Vec a, Vec b) { return _mm256_sub_ps(a, b); }
  static Vec Mul(Vec a, Vec b) { return _mm256_mul_ps(a, b); }
  using CountValue = int32_t;
  static Count LoadCount(const int32_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
  }
  static void StoreCount(int32_t* p, Count v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
  }
  static Count SetCount(uint32_t v) { return _mm256_set1_epi32(int32_t(v)); }
  static Count Dec(Count n, Count one) { return _mm256_sub_epi32(n, one); }
  // Lanes that stop: m >= r (ordered, so NaN goes on) or no steps left (the count has
  // run below 0: its sign bit is the lane's mask bit).
  static int Stopping(Vec m, Vec r, Count left) {
    const __m256 escaped = _mm256_cmp_ps(m, r, _CMP_GE_OQ);
    return _mm256_movemask_ps(_mm256_or_ps(escaped, _mm256_castsi256_ps(left)));
  }
};

struct DoubleLanes {
  using Value = double;
  using Vec = __m256d;
  using Count = __m256i;
  static constexpr int kLanes = 4;
  static Vec Load(const double* p) { return _mm256_load_pd(p); }
  static void Store(double* p, Vec v) { _mm256_store_pd(p, v); }
  static Vec Set1(double v) { return _mm256_set1_pd(v); }
  static Vec Add(Vec a, Vec b) { return _mm256_add_pd(a, b); }
  static Vec Sub(Vec a, Vec b) { return _mm256_sub_pd(a, b); }
  static Vec Mul(Vec a, Vec b) { return _mm256_mul_pd(a, b); }
  using CountValue = int64_t;
  static Count LoadCount(const int64_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
  }
  static void StoreCount(int64_t* p, Count v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
  }
  static Count SetCount(uint32_t v) { return _mm256_set1_epi64x(int64_t(v)); }
  static Count Dec(Count n, Count one) { return _mm256_sub_epi64(n, one); }
  static int Stopping(Vec m, Vec r, Count left) {
    const __m256d escaped = _mm256_cmp_pd(m, r, _CMP_GE_OQ);
    return _mm256_movemask_pd(_mm256_or_pd(escaped, _mm256_castsi256_pd(left)));
  }
};

}  // namespace

bool IterateManyAvx2(const float* cr, int32_t count, float ci, float bound, uint32_t limit,
                     uint32_t* n, float* m, const int* stop) {
  return RefillLanes<FloatLanes, kFloatGroups>(cr, count, ci, bound, limit, n, m, stop);
}

bool IterateManyAvx2(const double* cr, int32_t count, double ci, float bound, uint32_t limit,
                     uint32_t* n, double* m, const int* stop) {
  return RefillLanes<DoubleLanes, kDoubleGroups>(cr, count, ci, bound, limit, n, m, stop);
}

void IterateGroupAvx2(const float* cr, int32_t count, float ci, float bound, uint32_t limit,
                      uint32_t* n, float* m) {
  GroupLanes<FloatLanes, kGroups>(cr, count, ci, bound, limit, n, m);
}

void IterateGroupAvx2(const double* cr, int32_t count, double ci, float bound, uint32_t limit,
                      uint32_t* n, double* m) {
  GroupLanes<DoubleLanes, kGroups>(cr, count, ci, bound, limit, n, m);
}

}  // namespace ahead

#if !defined(__AVX2__) && defined(__clang__)
#pragma clang attribute pop
#elif !defined(__AVX2__)
#pragma GCC pop_options
#endif
