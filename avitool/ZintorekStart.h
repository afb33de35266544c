// zintorek's start-up, shared by its entry point and the tests.
#pragma once

#include <QStringList>

namespace avitool {

// Keeps the argument text as ParamLine, puts Qt's own texts into the language of the
// command line, shows the splash window and then the tool window (fmCodec), whose title
// bar shows its caption while the application title goes to its icon text.
void StartZintorek(const QStringList& arguments);

}  // namespace avitool
