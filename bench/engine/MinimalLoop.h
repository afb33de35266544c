#pragma once
// The minimal loops the engine benchmarks measure against, written out on their own,
// independent of the engine's code: the same operations in the same order as the
// engine's standard step, nothing else. Each returns the total of the samples' counts,
// which the benchmarks check against the engine's.
//
// - MinimalStandard: one sample at a time.
// - RefillAvx2 / RefillAvx2Threads: what the machine can do on the same samples: AVX2
//   lanes (8 floats or 4 doubles a register, G registers side by side so that their
//   dependency chains overlap), each lane refilled with the next sample as soon as its
//   own stops, on one thread or on many.
// - IdleLanesAvx2Threads: AVX2 lanes that are loaded 2 registers at a time and stay
//   idle once their sample stops, until the last one of the batch has: a loop as plainly
//   written, the weaker yardstick.

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

template <typename T>
uint64_t MinimalStandard(const std::vector<T>& cr, const std::vector<T>& ci, T bound,
                         uint32_t limit) {
  uint64_t total = 0;
  for (size_t i = 0; i < cr.size(); ++i) {
    T zr = 0, zi = 0, zr2 = 0, zi2 = 0, m;
    const T a = cr[i], b = ci[i];
    uint32_t n = 0;
    do {
      zi = T(2) * zr * zi + b;
      zr = zr2 - zi2 + a;
      zr2 = zr * zr;
      zi2 = zi * zi;
      ++n;
      m = zr2 + zi2;
    } while (!(m >= bound) && n < limit);
    total += n;
  }
  return total;
}

namespace minimal {

// AVX2 registers of T, with a count per lane that runs down from limit - 1: the lane
// has no steps left once its sign bit is set.
template <typename T>
struct Avx2;
template <>
struct Avx2<float> {
  using Vec = __m256;
  using Count = __m256i;
  using CountValue = int32_t;
  static constexpr int kLanes = 8;
  __attribute__((target("avx2"))) static Vec Load(const float* p) { return _mm256_load_ps(p); }
  __attribute__((target("avx2"))) static void Store(float* p, Vec v) { _mm256_store_ps(p, v); }
  __attribute__((target("avx2"))) static Vec Set1(float v) { return _mm256_set1_ps(v); }
  __attribute__((target("avx2"))) static Vec Add(Vec a, Vec b) { return _mm256_add_ps(a, b); }
  __attribute__((target("avx2"))) static Vec Sub(Vec a, Vec b) { return _mm256_sub_ps(a, b); }
  __attribute__((target("avx2"))) static Vec Mul(Vec a, Vec b) { return _mm256_mul_ps(a, b); }
  __attribute__((target("avx2"))) static Vec And(Vec a, Vec b) { return _mm256_and_ps(a, b); }
  __attribute__((target("avx2"))) static Vec Lt(Vec a, Vec b) {
    return _mm256_cmp_ps(a, b, _CMP_LT_OQ);
  }
  __attribute__((target("avx2"))) static Vec NotGe(Vec a, Vec b) {
    return _mm256_cmp_ps(a, b, _CMP_NGE_UQ);
  }
  __attribute__((target("avx2"))) static int Mask(Vec a) { return _mm256_movemask_ps(a); }
  __attribute__((target("avx2"))) static Count LoadCount(const int32_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
  }
  __attribute__((target("avx2"))) static void StoreCount(int32_t* p, Count v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
  }
  __attribute__((target("avx2"))) static Count Dec(Count n, Count one) {
    return _mm256_sub_epi32(n, one);
  }
  __attribute__((target("avx2"))) static Count CountOf(int64_t v) {
    return _mm256_set1_epi32(int32_t(v));
  }
  // Lanes that stop: m >= bound, or no steps left.
  __attribute__((target("avx2"))) static int Stops(Vec m, Vec bound, Count left) {
    return _mm256_movemask_ps(
        _mm256_or_ps(_mm256_cmp_ps(m, bound, _CMP_GE_OQ), _mm256_castsi256_ps(left)));
  }
};
template <>
struct Avx2<double> {
  using Vec = __m256d;
  using Count = __m256i;
  using CountValue = int64_t;
  static constexpr int kLanes = 4;
  __attribute__((target("avx2"))) static Vec Load(const double* p) { return _mm256_load_pd(p); }
  __attribute__((target("avx2"))) static void Store(double* p, Vec v) { _mm256_store_pd(p, v); }
  __attribute__((target("avx2"))) static Vec Set1(double v) { return _mm256_set1_pd(v); }
  __attribute__((target("avx2"))) static Vec Add(Vec a, Vec b) { return _mm256_add_pd(a, b); }
  __attribute__((target("avx2"))) static Vec Sub(Vec a, Vec b) { return _mm256_sub_pd(a, b); }
  __attribute__((target("avx2"))) static Vec Mul(Vec a, Vec b) { return _mm256_mul_pd(a, b); }
  __attribute__((target("avx2"))) static Vec And(Vec a, Vec b) { return _mm256_and_pd(a, b); }
  __attribute__((target("avx2"))) static Vec Lt(Vec a, Vec b) {
    return _mm256_cmp_pd(a, b, _CMP_LT_OQ);
  }
  __attribute__((target("avx2"))) static Vec NotGe(Vec a, Vec b) {
    return _mm256_cmp_pd(a, b, _CMP_NGE_UQ);
  }
  __attribute__((target("avx2"))) static int Mask(Vec a) { return _mm256_movemask_pd(a); }
  __attribute__((target("avx2"))) static Count LoadCount(const int64_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
  }
  __attribute__((target("avx2"))) static void StoreCount(int64_t* p, Count v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
  }
  __attribute__((target("avx2"))) static Count Dec(Count n, Count one) {
    return _mm256_sub_epi64(n, one);
  }
  __attribute__((target("avx2"))) static Count CountOf(int64_t v) { return _mm256_set1_epi64x(v); }
  __attribute__((target("avx2"))) static int Stops(Vec m, Vec bound, Count left) {
    return _mm256_movemask_pd(
        _mm256_or_pd(_mm256_cmp_pd(m, bound, _CMP_GE_OQ), _mm256_castsi256_pd(left)));
  }
};

// Samples [begin, end) of (cr, ci) in G registers of lanes; a lane whose sample stops
// takes the next one at once. Lanes without a sample run on zeros and count nothing.
template <typename T, int G>
__attribute__((target("avx2"))) uint64_t RefillAvx2(const T* cr, const T* ci, size_t begin,
                                                    size_t end, T bound, uint32_t limit) {
  using O = Avx2<T>;
  using Vec = typename O::Vec;
  using Count = typename O::Count;
  using C = typename O::CountValue;
  constexpr int L = O::kLanes;
  constexpr int W = G * L;
  alignas(32) T zr[W], zi[W], zr2[W], zi2[W], a[W], b[W];
  alignas(32) C n[W];
  bool busy[W];
  size_t next = begin;
  int working = 0;
  uint64_t total = 0;
  auto fill = [&](int k) {
    zr[k] = zi[k] = zr2[k] = zi2[k] = T(0);
    n[k] = C(limit) - 1;
    busy[k] = next < end;
    a[k] = busy[k] ? cr[next] : T(0);
    b[k] = busy[k] ? ci[next] : T(0);
    if (busy[k]) {
      ++next;
      ++working;
    }
  };
  for (int k = 0; k < W; ++k) fill(k);
  const Vec r = O::Set1(bound);
  const Count one = O::CountOf(1);
  Vec vzr[G], vzi[G], vzr2[G], vzi2[G], va[G], vb[G];
  Count vn[G];
#define QX_MINIMAL_LOAD(g)        \
  vzr[g] = O::Load(zr + (g)*L);   \
  vzi[g] = O::Load(zi + (g)*L);   \
  vzr2[g] = O::Load(zr2 + (g)*L); \
  vzi2[g] = O::Load(zi2 + (g)*L); \
  va[g] = O::Load(a + (g)*L);     \
  vb[g] = O::Load(b + (g)*L);     \
  vn[g] = O::LoadCount(n + (g)*L);
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) {
    QX_MINIMAL_LOAD(g)
  }
  while (working > 0) {
    int stops[G];
    int any;
    do {
      any = 0;
#pragma GCC unroll 8
      for (int g = 0; g < G; ++g) {
        vzi[g] = O::Add(O::Mul(O::Add(vzr[g], vzr[g]), vzi[g]), vb[g]);
        vzr[g] = O::Add(O::Sub(vzr2[g], vzi2[g]), va[g]);
        vzr2[g] = O::Mul(vzr[g], vzr[g]);
        vzi2[g] = O::Mul(vzi[g], vzi[g]);
        vn[g] = O::Dec(vn[g], one);
        stops[g] = O::Stops(O::Add(vzr2[g], vzi2[g]), r, vn[g]);
        any |= stops[g];
      }
    } while (any == 0);
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
      if (stops[g] == 0) continue;
      O::Store(zr + g * L, vzr[g]);
      O::Store(zi + g * L, vzi[g]);
      O::Store(zr2 + g * L, vzr2[g]);
      O::Store(zi2 + g * L, vzi2[g]);
      O::StoreCount(n + g * L, vn[g]);
      for (int s = stops[g]; s != 0; s &= s - 1) {
        const int k = g * L + __builtin_ctz(unsigned(s));
        if (busy[k]) {
          total += uint64_t(int64_t(limit) - 1 - int64_t(n[k]));
          --working;
        }
        fill(k);
      }
      QX_MINIMAL_LOAD(g)
    }
  }
#undef QX_MINIMAL_LOAD
  return total;
}

// The same on `threads` threads, blocks of 1024 samples handed out in turn.
template <typename T, int G>
uint64_t RefillAvx2Threads(const std::vector<T>& cr, const std::vector<T>& ci, T bound,
                           uint32_t limit, int threads) {
  constexpr size_t kBlock = 1024;
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> total{0};
  auto work = [&] {
    uint64_t sum = 0;
    for (size_t from; (from = next.fetch_add(kBlock)) < cr.size();)
      sum += RefillAvx2<T, G>(cr.data(), ci.data(), from, std::min(cr.size(), from + kBlock), bound,
                              limit);
    total += sum;
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  return total;
}

// Samples [begin, end) 2 registers at a time; a batch ends when its last sample stops.
// Counts run in the lanes as T (exact for float up to 2^24, far above the depths
// measured).
template <typename T>
__attribute__((target("avx2"))) uint64_t IdleLanesAvx2(const T* cr, const T* ci, size_t begin,
                                                       size_t end, T bound, uint32_t limit) {
  using O = Avx2<T>;
  using Vec = typename O::Vec;
  constexpr int L = O::kLanes;
  uint64_t total = 0;
  alignas(32) T a[2 * L], b[2 * L], counts[2 * L];
  const Vec r = O::Set1(bound), two = O::Set1(T(2)), one = O::Set1(T(1)), lim = O::Set1(T(limit));
  for (size_t i = begin; i < end; i += 2 * L) {
    const size_t k = std::min<size_t>(2 * L, end - i);
    for (size_t j = 0; j < 2 * L; ++j) {
      a[j] = j < k ? cr[i + j] : T(0);
      b[j] = j < k ? ci[i + j] : T(0);
    }
    Vec zr[2], zi[2], zr2[2], zi2[2], n[2], on[2], car[2], cai[2];
    for (int g = 0; g < 2; ++g) {
      zr[g] = zi[g] = zr2[g] = zi2[g] = n[g] = O::Set1(T(0));
      on[g] = O::Lt(O::Set1(T(0)), one);  // all lanes
      car[g] = O::Load(a + g * L);
      cai[g] = O::Load(b + g * L);
    }
    int any;
    do {
      any = 0;
      for (int g = 0; g < 2; ++g) {
        zi[g] = O::Add(O::Mul(O::Mul(two, zr[g]), zi[g]), cai[g]);
        zr[g] = O::Add(O::Sub(zr2[g], zi2[g]), car[g]);
        zr2[g] = O::Mul(zr[g], zr[g]);
        zi2[g] = O::Mul(zi[g], zi[g]);
        n[g] = O::Add(n[g], O::And(on[g], one));
        const Vec m = O::Add(zr2[g], zi2[g]);
        on[g] = O::And(on[g], O::And(O::NotGe(m, r), O::Lt(n[g], lim)));
        any |= O::Mask(on[g]);
      }
    } while (any != 0);
    std::memcpy(counts, &n[0], sizeof(Vec));
    std::memcpy(counts + L, &n[1], sizeof(Vec));
    for (size_t j = 0; j < k; ++j) total += uint64_t(counts[j]);
  }
  return total;
}

// The same on `threads` threads, blocks of 2048 samples handed out in turn.
template <typename T>
uint64_t IdleLanesAvx2Threads(const std::vector<T>& cr, const std::vector<T>& ci, T bound,
                              uint32_t limit, int threads) {
  constexpr size_t kBlock = 2048;
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> total{0};
  auto work = [&] {
    uint64_t sum = 0;
    for (size_t from; (from = next.fetch_add(kBlock)) < cr.size();)
      sum += IdleLanesAvx2(cr.data(), ci.data(), from, std::min(cr.size(), from + kBlock), bound,
                           limit);
    total += sum;
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  return total;
}

}  // namespace minimal
