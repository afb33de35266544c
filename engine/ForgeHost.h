#pragma once
// What the engine needs from the application while it computes. The engine has no
// Qt in it; the main window implements this interface and registers it with
// SetForgeHost. Texts are UTF-8, colours are 0x00BBGGRR.

#include <cstdint>
#include <string>

// The commands and buttons whose state the engine switches, by their component names.
enum class ForgeCommand {
  dBerechnungCancel,  // menu: cancel the computation
  SavePicture,        // menu: save picture
  bSchaerfen,         // menu: sharpen
  Gre1,               // menu: picture size
  bbAbbrechen,        // tool button: cancel
  bbAnzeige           // tool button: picture size
};

// Only ProcessMessages and MessageBox may run other commands (and with them a new
// computation, a redraw or a value-file load); the other calls must return without
// handling messages.
class ForgeHost {
 public:
  virtual ~ForgeHost() = default;

  // Simple text of the main window's status bar.
  virtual void SetStatusText(const std::string& text) = 0;
  // Application title (what the taskbar shows).
  virtual void SetTitle(const std::string& title) = 0;

  // Fills the rectangle (0, 0, width, height) of the picture control with a colour.
  virtual void FillCanvas(uint32_t color, int width, int height) = 0;
  // Writes one pixel of the picture control (column x, row y); the host ignores pixels
  // outside the control (a computation started from the pump may have resized it).
  virtual void SetPixel(int x, int y, uint32_t color) = 0;
  // Writes count pixels of row y, pixel i at column columns[i] in colors[i], in this
  // order: the same as that many SetPixel calls, which is what the default does. The
  // engine hands over the pixels of a row visit this way before it pumps, so the
  // picture shown at every pump is the same as with single writes.
  virtual void SetPixels(int y, const int32_t* columns, const uint32_t* colors, int count);
  // Draws a strip bitmap (rows x width colours, row-major) at (0, top). Rows that lie
  // below the picture are clipped by the host.
  virtual void DrawStrip(int top, const uint32_t* pixels, int width, int rows) = 0;

  // Enables or disables a command. image is the menu image's resource name
  // ("RES_SAVE", "RES_SAVEG", ...) or nullptr for the tool buttons, which have none.
  virtual void SetCommandState(ForgeCommand command, bool enabled, const char* image) = 0;

  // 0 German, 5000 English.
  virtual int LangOffset() = 0;
  // String-table text of this exact id (the engine adds LangOffset itself); a missing
  // id gives the empty text.
  virtual std::string Text(int id) = 0;

  // Palette window: position of the fine-steps track bar (1 ... 50) and the core colour.
  virtual int FineSteps() = 0;
  virtual uint32_t CoreColor() = 0;

  // Video dialog: position of the zoom-per-frame track bar (5 ... 100, tenths of a
  // percent) and its keyframe flag, which the frame computation clears after each frame.
  // Without a video dialog: the smallest zoom and no keyframe.
  virtual int ZoomPercent() { return 5; }
  virtual bool FullFrame() { return false; }
  virtual void SetFullFrame(bool) {}

  // Plain message box with only an OK button; returns when it is closed.
  virtual void MessageBox(const std::string& caption, const std::string& text) = 0;
  // Processes all pending messages once and returns.
  virtual void ProcessMessages() = 0;
};

// The host the engine talks to. Without one (or with nullptr) the engine uses a host
// that draws nothing, has no texts, fine steps 1 and a black core colour.
void SetForgeHost(ForgeHost* host);

namespace forge_detail {
extern ForgeHost* currentHost;
}
inline ForgeHost& GetForgeHost() { return *forge_detail::currentHost; }
