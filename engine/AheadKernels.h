#pragma once
// The standard step over many Mandelbrot samples in the lanes of vector registers.
// Internal linkage only: the unit that includes this builds it for its own
// instruction set, and nothing of it may be merged with another unit's copy.

#include <cstdint>

namespace ahead {
namespace {

// The state of one register's lanes.
template <class V>
struct LaneGroup {
  typename V::Vec zr, zi, zr2, zi2, cr;
  typename V::Count n;  // steps left before the limit, less one
};

// One standard step of a group, the operations of IterateStandard in the same order
// (2 * zr as zr + zr: the same value in every case, without a constant); returns the
// mask of the lanes that stop.
template <class V>
inline __attribute__((always_inline)) int StepGroup(LaneGroup<V>& g, typename V::Vec ci,
                                                    typename V::Vec r, typename V::Count one) {
  g.zi = V::Add(V::Mul(V::Add(g.zr, g.zr), g.zi), ci);
  g.zr = V::Add(V::Sub(g.zr2, g.zi2), g.cr);
  g.zr2 = V::Mul(g.zr, g.zr);
  g.zi2 = V::Mul(g.zi, g.zi);
  g.n = V::Dec(g.n, one);
  return V::Stopping(V::Add(g.zr2, g.zi2), r, g.n);
}

// Iterates the samples (cr[i], ci) of one row from z = 0 with the standard step in two
// or three groups of lanes side by side (so that their dependency chains overlap), each
// lane with the operations of IterateStandard in the same order, so every count and
// last squared modulus is bit for bit the scalar one. A lane whose sample has stopped is
// refilled with the next sample at once; lanes without a sample run on zeros (which
// never escape) and count nothing. Returns false, with results incomplete, when *stop
// (read atomically now and then) became non-zero. limit must be at least 1 and fit the
// lanes' counts, which run down from limit - 1 and stop below 0. The groups are named
// variables, not an array: an array's state went through memory at every step.
template <class V, int Groups>
bool RefillLanes(const typename V::Value* cr, int32_t count, typename V::Value ci, float bound,
                 uint32_t limit, uint32_t* nOut, typename V::Value* mOut, const int* stop) {
  static_assert(Groups == 2 || Groups == 3, "two or three groups");
  using S = typename V::Value;
  using C = typename V::CountValue;
  constexpr int L = V::kLanes;
  constexpr int W = Groups * L;
  alignas(64) S zr[W], zi[W], zr2[W], zi2[W], lcr[W], lm[W];
  alignas(64) C ln[W];
  int32_t slot[W];
  int32_t next = 0, busy = 0;
  auto fill = [&](int k) {
    zr[k] = zi[k] = zr2[k] = zi2[k] = lm[k] = S(0);
    ln[k] = C(limit - 1);
    if (next < count) {
      slot[k] = next;
      lcr[k] = cr[next];
      ++next;
      ++busy;
    } else {
      slot[k] = -1;
      lcr[k] = S(0);
    }
  };
  for (int k = 0; k < W; ++k) fill(k);
  const typename V::Vec r = V::Set1(S(bound));
  const typename V::Vec vci = V::Set1(ci);
  const typename V::Count one = V::SetCount(1);
  auto load = [&](LaneGroup<V>& g, int base) {
    g.zr = V::Load(zr + base);
    g.zi = V::Load(zi + base);
    g.zr2 = V::Load(zr2 + base);
    g.zi2 = V::Load(zi2 + base);
    g.cr = V::Load(lcr + base);
    g.n = V::LoadCount(ln + base);
  };
  // A group with a stopping lane goes through memory: results out, samples in.
  auto refill = [&](LaneGroup<V>& g, int bits, int base) {
    if (bits == 0) return;
    V::Store(zr + base, g.zr);
    V::Store(zi + base, g.zi);
    V::Store(zr2 + base, g.zr2);
    V::Store(zi2 + base, g.zi2);
    V::Store(lm + base, V::Add(g.zr2, g.zi2));  // m once more, the same operation
    V::StoreCount(ln + base, g.n);
    for (int b = bits; b != 0; b &= b - 1) {
      const int k = base + __builtin_ctz(unsigned(b));
      if (slot[k] >= 0) {
        nOut[slot[k]] = limit - 1 - uint32_t(ln[k]);
        mOut[slot[k]] = lm[k];
        --busy;
      }
      fill(k);  // an empty lane that reached the limit starts counting again
    }
    load(g, base);
  };
  LaneGroup<V> a, b, c{};
  load(a, 0);
  load(b, L);
  if (Groups == 3) load(c, 2 * L);
  uint32_t steps = 0;
  while (busy > 0) {
    int stopA, stopB, stopC = 0;
    {
      // Copies whose address is never taken, so that they stay in registers.
      LaneGroup<V> ra = a, rb = b, rc = c;
      for (;;) {
        stopA = StepGroup(ra, vci, r, one);
        stopB = StepGroup(rb, vci, r, one);
        if (Groups == 3) stopC = StepGroup(rc, vci, r, one);
        if ((stopA | stopB | stopC) != 0) break;
        if ((++steps & 4095u) == 0 && stop != nullptr &&
            __atomic_load_n(stop, __ATOMIC_RELAXED) != 0)
          return false;
      }
      a = ra;
      b = rb;
      c = rc;
    }
    refill(a, stopA, 0);
    refill(b, stopB, L);
    if (Groups == 3) refill(c, stopC, 2 * L);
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
  const Vec vci = V::Set1(ci);
  const Count one = V::SetCount(1);
  Vec vzr[Groups], vzi[Groups], vzr2[Groups], vzi2[Groups], vcr[Groups];
  Count vn[Groups];
  int active[Groups];
  int anyActive = 0;
  for (int g = 0; g < Groups; ++g) {
    vzr[g] = vzi[g] = vzr2[g] = vzi2[g] = V::Set1(S(0));
    vcr[g] = V::Load(lcr + g * L);
    vn[g] = V::SetCount(limit - 1);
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
        vzi[g] = V::Add(V::Mul(V::Add(vzr[g], vzr[g]), vzi[g]), vci);
        vzr[g] = V::Add(V::Sub(vzr2[g], vzi2[g]), vcr[g]);
        vzr2[g] = V::Mul(vzr[g], vzr[g]);
        vzi2[g] = V::Mul(vzi[g], vzi[g]);
        vn[g] = V::Dec(vn[g], one);
        bits[g] = V::Stopping(V::Add(vzr2[g], vzi2[g]), r, vn[g]) & active[g];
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
          nOut[k] = limit - 1 - uint32_t(ln[k]);
          mOut[k] = lm[k];
        }
        active[g] &= ~bits[g];
      }
      anyActive |= active[g];
    }
  }
}

}  // namespace
}  // namespace ahead
