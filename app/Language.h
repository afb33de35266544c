// Puts the texts of the chosen UI language into every window.
#pragma once

// Sets captions, hints, menu texts and file-dialog texts of all windows that exist from the
// text table in the language of fmMain->LangOffset (0 German, 5000 English). Called at the end
// of start-up and by both language commands; texts shown elsewhere (status text, open
// messages) keep their language until they are next set.
void ApplyLanguage();
