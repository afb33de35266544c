#pragma once
// The escape-time iteration of one sample, shared by the picture computation and the
// benchmarks. Every assignment stores its result in T (built with -ffp-contract=off),
// so the three number types give the same pictures on every machine.

#include <cmath>
#include <cstdint>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace forge_iteration {

constexpr int kMaxExponent = 30;

// Start of a sample at the 80-bit point (x, y).
template <typename T>
struct Start {
  T zr, zi, zr2, zi2, cr, ci;
};

template <typename T>
inline Start<T> MakeStart(long double x, long double y, bool julia, T juliaRe, T juliaIm) {
  Start<T> s;
  if (julia) {
    s.zr = T(x);
    s.zi = T(y);
    s.zr2 = T(x * x);
    s.zi2 = T(y * y);
    s.cr = juliaRe;
    s.ci = juliaIm;
  } else {
    s.zr = s.zi = s.zr2 = s.zi2 = T(0);
    s.cr = T(x);
    s.ci = T(y);
  }
  return s;
}

// Escape bound R on |z|^2 for exponent p and fine steps f.
inline float EscapeBound(int32_t exponent, int32_t fineSteps) {
  float q = float(exponent);
  if (q < 2) q = 2;
  float r = float(std::pow(4.0, 1.0 / (double(q) - 1.0)));
  if (fineSteps > 1) r = float(fineSteps) * r;
  return r;
}

// binom(p, k) with the sign of i^k, k = 0 ... p.
inline void SignedBinomials(int32_t p, int32_t* c) {
  c[0] = 1;
  for (int32_t k = 1; k <= p; ++k) {
    c[k] = 0;
    for (int32_t j = k; j >= 1; --j) c[j] = c[j] + c[j - 1];
  }
  for (int32_t k = 0; k <= p; ++k)
    if (k % 4 == 2 || k % 4 == 3) c[k] = -c[k];
}

// The coefficients as the iteration uses them: the odd ones negated when the
// imaginary part is inverted. Adding X*Y*(-C) is bit for bit the same as
// subtracting X*Y*C, since rounding is symmetric.
template <typename T>
inline void SignedCoefficients(int32_t p, bool invert, T* out) {
  int32_t c[kMaxExponent + 1];
  SignedBinomials(p, c);
  for (int32_t k = 0; k <= p; ++k) out[k] = (invert && k % 2 == 1) ? -T(c[k]) : T(c[k]);
}

// Standard step z <- z^2 + c until |z|^2 >= r or n reaches limit; at least one step.
template <typename T>
inline uint32_t IterateStandard(const Start<T>& s, float bound, uint32_t limit, T& mOut) {
  T zr = s.zr, zi = s.zi, zr2 = s.zr2, zi2 = s.zi2;
  const T cr = s.cr, ci = s.ci;
  const T r = T(bound);
  uint32_t n = 0;
  T m;
  do {
    zi = T(2) * zr * zi + ci;
    zr = zr2 - zi2 + cr;
    zr2 = zr * zr;
    zi2 = zi * zi;
    ++n;
    m = zr2 + zi2;
  } while (!(m >= r) && n < limit);
  mOut = m;
  return n;
}

// The standard step for two Mandelbrot samples at once (z starts at 0; points
// (cr0, ci) and (cr1, ci)), each lane with the same operations in the same order as
// IterateStandard<float>, so each count and last squared modulus is bit for bit the
// one of IterateStandard. A lane that has stopped keeps being stepped but no longer
// counts, and its modulus is the one at its stop. The two samples share one dependency
// chain's latency. limit must not exceed INT32_MAX.
inline void IterateStandardPair(float cr0, float cr1, float ci, float bound, uint32_t limit,
                                uint32_t& n0, float& m0, uint32_t& n1, float& m1) {
#ifdef __SSE2__
  const __m128 cr = _mm_setr_ps(cr0, cr1, 0.0f, 0.0f);
  const __m128 cim = _mm_set1_ps(ci);
  const __m128 r = _mm_set1_ps(bound);
  const __m128 two = _mm_set1_ps(2.0f);
  const __m128i lim = _mm_set1_epi32(int32_t(limit));
  __m128 zr = _mm_setzero_ps(), zi = zr, zr2 = zr, zi2 = zr, stopM = zr;
  __m128i n = _mm_setzero_si128();
  __m128i active = _mm_setr_epi32(-1, -1, 0, 0);
  do {
    zi = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(two, zr), zi), cim);
    zr = _mm_add_ps(_mm_sub_ps(zr2, zi2), cr);
    zr2 = _mm_mul_ps(zr, zr);
    zi2 = _mm_mul_ps(zi, zi);
    const __m128 m = _mm_add_ps(zr2, zi2);
    n = _mm_sub_epi32(n, active);  // +1 in the lanes still running
    // Going on: !(m >= r) && n < limit.
    const __m128i goOn =
        _mm_andnot_si128(_mm_castps_si128(_mm_cmpge_ps(m, r)), _mm_cmplt_epi32(n, lim));
    const __m128 stopping = _mm_castsi128_ps(_mm_andnot_si128(goOn, active));
    stopM = _mm_or_ps(_mm_and_ps(stopping, m), _mm_andnot_ps(stopping, stopM));
    active = _mm_and_si128(active, goOn);
  } while (_mm_movemask_epi8(active) != 0);
  alignas(16) int32_t counts[4];
  alignas(16) float moduli[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(counts), n);
  _mm_store_ps(moduli, stopM);
  n0 = uint32_t(counts[0]);
  n1 = uint32_t(counts[1]);
  m0 = moduli[0];
  m1 = moduli[1];
#else
  n0 = IterateStandard<float>(Start<float>{0, 0, 0, 0, cr0, ci}, bound, limit, m0);
  n1 = IterateStandard<float>(Start<float>{0, 0, 0, 0, cr1, ci}, bound, limit, m1);
#endif
}

// The same for two samples in double. The counts run in the lanes as doubles, which
// hold every count up to the limit exactly.
inline void IterateStandardPair(double cr0, double cr1, double ci, float bound, uint32_t limit,
                                uint32_t& n0, double& m0, uint32_t& n1, double& m1) {
#ifdef __SSE2__
  const __m128d cr = _mm_setr_pd(cr0, cr1);
  const __m128d cim = _mm_set1_pd(ci);
  const __m128d r = _mm_set1_pd(double(bound));
  const __m128d two = _mm_set1_pd(2.0);
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d lim = _mm_set1_pd(double(limit));
  __m128d zr = _mm_setzero_pd(), zi = zr, zr2 = zr, zi2 = zr, stopM = zr, n = zr;
  __m128d active = _mm_castsi128_pd(_mm_set1_epi32(-1));
  do {
    zi = _mm_add_pd(_mm_mul_pd(_mm_mul_pd(two, zr), zi), cim);
    zr = _mm_add_pd(_mm_sub_pd(zr2, zi2), cr);
    zr2 = _mm_mul_pd(zr, zr);
    zi2 = _mm_mul_pd(zi, zi);
    const __m128d m = _mm_add_pd(zr2, zi2);
    n = _mm_add_pd(n, _mm_and_pd(active, one));
    const __m128d goOn = _mm_andnot_pd(_mm_cmpge_pd(m, r), _mm_cmplt_pd(n, lim));
    const __m128d stopping = _mm_andnot_pd(goOn, active);
    stopM = _mm_or_pd(_mm_and_pd(stopping, m), _mm_andnot_pd(stopping, stopM));
    active = _mm_and_pd(active, goOn);
  } while (_mm_movemask_pd(active) != 0);
  alignas(16) double counts[2];
  alignas(16) double moduli[2];
  _mm_store_pd(counts, n);
  _mm_store_pd(moduli, stopM);
  n0 = uint32_t(counts[0]);
  n1 = uint32_t(counts[1]);
  m0 = moduli[0];
  m1 = moduli[1];
#else
  n0 = IterateStandard<double>(Start<double>{0, 0, 0, 0, cr0, ci}, bound, limit, m0);
  n1 = IterateStandard<double>(Start<double>{0, 0, 0, 0, cr1, ci}, bound, limit, m1);
#endif
}

// Universal step z <- z^P + c (or conj(z^P) + c through the signed coefficients) by
// the binomial expansion, with the powers built from the previous step's squares.
template <typename T, int P>
uint32_t IterateUniversal(const Start<T>& s, const T* coeff, float bound, uint32_t limit, T& mOut) {
  T zr = s.zr, zi = s.zi, zr2 = s.zr2, zi2 = s.zi2;
  const T cr = s.cr, ci = s.ci;
  const T r = T(bound);
  T C[P + 1];
  for (int k = 0; k <= P; ++k) C[k] = coeff[k];
  T X[P + 2], Y[P + 2];
  uint32_t n = 0;
  T m;
  do {
    X[1] = zr;
    Y[1] = zi;
    X[2] = zr2;
    Y[2] = zi2;
#pragma GCC unroll 32
    for (int k = 2; k <= P - 1; ++k) {
      X[k + 1] = X[k] * zr;
      Y[k + 1] = Y[k] * zi;
    }
    zi = ci;
    zr = cr + X[P];
#pragma GCC unroll 32
    for (int k = 1; k <= P - 1; ++k) {
      const T term = X[P - k] * Y[k] * C[k];
      if (k % 2 == 0)
        zr = zr + term;
      else
        zi = zi + term;
    }
    const T last = C[P] * Y[P];
    if (P % 2 == 0)
      zr = zr + last;
    else
      zi = zi + last;
    ++n;
    zr2 = zr * zr;
    zi2 = zi * zi;
    m = zr2 + zi2;
  } while (!(m >= r) && n < limit);
  mOut = m;
  return n;
}

template <typename T>
using UniversalFn = uint32_t (*)(const Start<T>&, const T*, float, uint32_t, T&);

template <typename T, int... Ps>
UniversalFn<T> UniversalForImpl(int32_t p, std::integer_sequence<int, Ps...>) {
  static const UniversalFn<T> table[] = {&IterateUniversal<T, Ps + 1>...};
  return table[p - 1];
}

// The iteration specialised for exponent p (1 ... 30).
template <typename T>
UniversalFn<T> UniversalFor(int32_t p) {
  return UniversalForImpl<T>(p, std::make_integer_sequence<int, kMaxExponent>());
}

// The formula of a whole computation: the standard step for z^2 + c, else the universal
// one for the exponent (clamped to 1 ... 30) with its signed coefficients.
template <typename T>
struct Formula {
  Formula(int32_t exponent, bool invertImaginary)
      : standard(exponent == 2 && !invertImaginary),
        p(exponent < 1 ? 1 : (exponent > kMaxExponent ? kMaxExponent : exponent)) {
    if (!standard) {
      SignedCoefficients<T>(p, invertImaginary, coeff);
      universal = UniversalFor<T>(p);
    }
  }
  const bool standard;
  const int32_t p;
  T coeff[kMaxExponent + 1];
  UniversalFn<T> universal = nullptr;
};

// Fine-step value of an outside sample with count n and last squared modulus m
// (f > 1): f*n - t with t = trunc(f * ln(ln m / ln R) / ln p), at most f - 1.
inline uint32_t FineValue(uint32_t n, double m, double logBound, double logP, int32_t f) {
  const long double a = std::log(m);
  const long double d = (long double)f * (long double)std::log(double(a / logBound));
  const long double t = d / logP;
  int32_t ti = (t < (long double)f) ? int32_t(t) : f - 1;  // also catches inf and NaN
  return uint32_t(f) * n - uint32_t(ti);
}

}  // namespace forge_iteration
