#pragma once
// Small tools that the picture scan (Maker_kl.cpp) and the frame scan (MakerFrame.cpp)
// share.

#include <cstdint>
#include <string>

#include "ForgeHost.h"
#include "Maker_kl.h"

// Table text of id in the host's language.
inline std::string Txt(int id) {
  ForgeHost& h = GetForgeHost();
  return h.Text(id + h.LangOffset());
}

// A supersampling factor below 1 (only before the palette window has set it) counts
// as 1, so that no step or average divides by zero.
inline int32_t SamplesPerAxis() { return Supersampling < 1 ? 1 : Supersampling; }

// The 50 ms message-pump throttle on the engine's ClockStamp (only its milliseconds
// count).
class PumpThrottle {
 public:
  explicit PumpThrottle(q_forge& forge) : forge_(forge) {}
  // Reads the clock, as the last pump.
  void Restart() {
    ReadMilliClock(forge_.ClockStamp);
    lastMs_ = forge_.ClockStamp.millitm;
  }
  // Reads the clock: whether 50 ms have passed since the last pump.
  bool Due() {
    ReadMilliClock(forge_.ClockStamp);
    const int nowMs = forge_.ClockStamp.millitm;
    return nowMs >= lastMs_ + 50 - (nowMs < lastMs_ ? 1000 : 0);
  }
  // Reads the clock and pumps when 50 ms have passed; true when it pumped.
  bool Check() {
    if (!Due()) return false;
    GetForgeHost().ProcessMessages();
    Restart();
    return true;
  }

 private:
  q_forge& forge_;
  int lastMs_ = 0;
};
