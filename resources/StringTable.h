#pragma once
// The program's text table: German texts under their own ids, English ones at id + 5000.
#include <QString>

// Text for id; an id the table lacks yields the empty text. A line break inside a text is a single "\n".
QString LoadStr(int id);
