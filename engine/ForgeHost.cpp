/*
 * Keeps the engine's current host: a pointer that starts at a host which does nothing and that
 * SetForgeHost swaps, so GetForgeHost always has an object to call; the default SetPixels is built
 * from SetPixel.
 */
#include "ForgeHost.h"

void ForgeHost::SetPixels(int y, const int32_t* columns, const uint32_t* colors, int count) {
  // Writes in index order; a count of 0 or less writes nothing.
  for (int i = 0; i < count; ++i) SetPixel(columns[i], y, colors[i]);
}

namespace {

// Stands in while no application is attached (start-up, tools, benchmarks).
class NullHost final : public ForgeHost {
 public:
  void SetStatusText(const std::string&) override {}
  void SetTitle(const std::string&) override {}
  void FillCanvas(uint32_t, int, int) override {}
  void SetPixel(int, int, uint32_t) override {}
  void SetPixels(int, const int32_t*, const uint32_t*, int) override {}
  void DrawStrip(int, const uint32_t*, int, int) override {}
  void SetCommandState(ForgeCommand, bool, const char*) override {}
  int LangOffset() override { return 0; }
  std::string Text(int) override { return std::string(); }
  // 1 leaves the fine-step computation off, since it only applies when the steps exceed 1.
  int FineSteps() override { return 1; }
  uint32_t CoreColor() override { return 0; }
  void MessageBox(const std::string&, const std::string&) override {}
  void ProcessMessages() override {}
};

NullHost nullHost;

}  // namespace

namespace forge_detail {
ForgeHost* currentHost = &nullHost;
}

// Passing nullptr restores the null host rather than leaving the pointer empty.
void SetForgeHost(ForgeHost* host) { forge_detail::currentHost = host ? host : &nullHost; }
