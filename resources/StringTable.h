#pragma once
// The program's text table. German texts have the ids 1010 ... 5080; the English twin of id N
// has the id N + 5000. Callers add the main window's LangOffset (0 or 5000) to a German id.
#include <QString>
#include <vector>

// Text for id; an id the table lacks yields the empty text. A line break inside a text is a single
// "\n".
QString LoadStr(int id);

// Every id the table holds, German and English, in ascending order.
std::vector<int> StringTableIds();
