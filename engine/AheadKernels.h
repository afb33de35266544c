#pragma once
// The standard step over many Mandelbrot samples in the lanes of vector registers.
// Internal linkage only: the unit that includes this builds it for its own
// instruction set, and nothing of it may be merged with another unit's copy.

#include <cstdint>

namespace forge_ahead {
namespace {

// Iterates the samples (cr[i], ci[i]) from z = 0 with the standard step, each lane
// with the operations of IterateStandard in the same order, so every count and last
// squared modulus is bit for bit the scalar one. A lane whose sample has stopped is
// refilled with the next sample at once; lanes without a sample run on zeros (which
// never escape) and count nothing. Returns false, with results incomplete, when *stop
// (read atomically now and then) became non-zero. limit must be at least 1 and fit the
// lanes' counts, which run down from it.
template <class V, int Groups>
bool RefillLanes(const typename V::Value* cr, const typename V::Value* ci, int32_t count,
                 float bound, uint32_t limit, uint32_t* nOut, typename V::Value* mOut,
                 const int* stop) {
  using S = typename V::Value;
  using C = typename V::CountValue;
  using Vec = typename V::Vec;
  using Count = typename V::Count;
  constexpr int L = V::kLanes;
  constexpr int W = L * Groups;
  alignas(64) S zr[W], zi[W], zr2[W], zi2[W], lcr[W], lci[W], lm[W];
  alignas(64) C ln[W];  // steps left before the limit
  int32_t slot[W];
  int32_t next = 0, busy = 0;
  auto fill = [&](int k) {
    zr[k] = zi[k] = zr2[k] = zi2[k] = lm[k] = S(0);
    ln[k] = C(limit);
    if (next < count) {
      slot[k] = next;
      lcr[k] = cr[next];
      lci[k] = ci[next];
      ++next;
      ++busy;
    } else {
      slot[k] = -1;
      lcr[k] = lci[k] = S(0);
    }
  };
  for (int k = 0; k < W; ++k) fill(k);
  const Vec r = V::Set1(S(bound));
  const Vec two = V::Set1(S(2));
  const Count zero = V::SetCount(0);
  const Count one = V::SetCount(1);
  uint32_t steps = 0;
  Vec vzr[Groups], vzi[Groups], vzr2[Groups], vzi2[Groups], vcr[Groups], vci[Groups];
  Count vn[Groups];
  auto load = [&](int g) {
    vzr[g] = V::Load(zr + g * L);
    vzi[g] = V::Load(zi + g * L);
    vzr2[g] = V::Load(zr2 + g * L);
    vzi2[g] = V::Load(zi2 + g * L);
    vcr[g] = V::Load(lcr + g * L);
    vci[g] = V::Load(lci + g * L);
    vn[g] = V::LoadCount(ln + g * L);
  };
  for (int g = 0; g < Groups; ++g) load(g);
  while (busy > 0) {
    int bits[Groups];
    for (;;) {
      int any = 0;
      // Unrolled, so that the groups' state stays in registers.
#pragma GCC unroll 8
      for (int g = 0; g < Groups; ++g) {
        vzi[g] = V::Add(V::Mul(V::Mul(two, vzr[g]), vzi[g]), vci[g]);
        vzr[g] = V::Add(V::Sub(vzr2[g], vzi2[g]), vcr[g]);
        vzr2[g] = V::Mul(vzr[g], vzr[g]);
        vzi2[g] = V::Mul(vzi[g], vzi[g]);
        vn[g] = V::Dec(vn[g], one);
        bits[g] = V::Stopping(V::Add(vzr2[g], vzi2[g]), r, vn[g], zero);
        any |= bits[g];
      }
      if (any != 0) break;
      if ((++steps & 4095u) == 0 && stop != nullptr && __atomic_load_n(stop, __ATOMIC_RELAXED) != 0)
        return false;
    }
    // Only the groups with a stopping lane go through memory.
    for (int g = 0; g < Groups; ++g) {
      if (bits[g] == 0) continue;
      V::Store(zr + g * L, vzr[g]);
      V::Store(zi + g * L, vzi[g]);
      V::Store(zr2 + g * L, vzr2[g]);
      V::Store(zi2 + g * L, vzi2[g]);
      V::Store(lm + g * L, V::Add(vzr2[g], vzi2[g]));  // m once more, the same operation
      V::StoreCount(ln + g * L, vn[g]);
      for (int b = bits[g]; b != 0; b &= b - 1) {
        const int k = g * L + __builtin_ctz(unsigned(b));
        if (slot[k] >= 0) {
          nOut[slot[k]] = limit - uint32_t(ln[k]);
          mOut[slot[k]] = lm[k];
          --busy;
        }
        fill(k);  // an empty lane that reached the limit starts counting again
      }
      load(g);
    }
    if (stop != nullptr && __atomic_load_n(stop, __ATOMIC_RELAXED) != 0) return false;
  }
  return true;
}

// Iterates a fixed set of count <= L * Groups samples (cr[i], ci) from z = 0 with the
// standard step until every one has stopped, each lane with the operations of
// IterateStandard in the same order, so every count and last squared modulus is bit for
// bit the scalar one. Stopped lanes step on but are no longer looked at. limit must be
// at least 1 and fit the lanes' counts.
template <class V, int Groups>
void GroupLanes(const typename V::Value* cr, int32_t count, typename V::Value ci, float bound,
                uint32_t limit, uint32_t* nOut, typename V::Value* mOut) {
  using S = typename V::Value;
  using C = typename V::CountValue;
  using Vec = typename V::Vec;
  using Count = typename V::Count;
  constexpr int L = V::kLanes;
  constexpr int W = L * Groups;
  alignas(64) S lcr[W], lm[W];
  alignas(64) C ln[W];
  for (int k = 0; k < W; ++k) lcr[k] = k < count ? cr[k] : S(0);
  const Vec r = V::Set1(S(bound));
  const Vec two = V::Set1(S(2));
  const Vec vci = V::Set1(ci);
  const Count zero = V::SetCount(0);
  const Count one = V::SetCount(1);
  Vec vzr[Groups], vzi[Groups], vzr2[Groups], vzi2[Groups], vcr[Groups];
  Count vn[Groups];
  int active[Groups];
  int anyActive = 0;
  for (int g = 0; g < Groups; ++g) {
    vzr[g] = vzi[g] = vzr2[g] = vzi2[g] = V::Set1(S(0));
    vcr[g] = V::Load(lcr + g * L);
    vn[g] = V::SetCount(limit);
    const int lanes = count - g * L;
    active[g] = lanes <= 0 ? 0 : lanes >= L ? (1 << L) - 1 : (1 << lanes) - 1;
    anyActive |= active[g];
  }
  while (anyActive != 0) {
    int bits[Groups];
    for (;;) {
      int any = 0;
#pragma GCC unroll 8
      for (int g = 0; g < Groups; ++g) {
        vzi[g] = V::Add(V::Mul(V::Mul(two, vzr[g]), vzi[g]), vci);
        vzr[g] = V::Add(V::Sub(vzr2[g], vzi2[g]), vcr[g]);
        vzr2[g] = V::Mul(vzr[g], vzr[g]);
        vzi2[g] = V::Mul(vzi[g], vzi[g]);
        vn[g] = V::Dec(vn[g], one);
        bits[g] = V::Stopping(V::Add(vzr2[g], vzi2[g]), r, vn[g], zero) & active[g];
        any |= bits[g];
      }
      if (any != 0) break;
    }
    anyActive = 0;
    for (int g = 0; g < Groups; ++g) {
      if (bits[g] != 0) {
        V::Store(lm + g * L, V::Add(vzr2[g], vzi2[g]));  // m once more, the same operation
        V::StoreCount(ln + g * L, vn[g]);
        for (int b = bits[g]; b != 0; b &= b - 1) {
          const int k = g * L + __builtin_ctz(unsigned(b));
          nOut[k] = limit - uint32_t(ln[k]);
          mOut[k] = lm[k];
        }
        active[g] &= ~bits[g];
      }
      anyActive |= active[g];
    }
  }
}

}  // namespace
}  // namespace forge_ahead
