#pragma once

#include <QStringList>

// Each text of one menu with an Alt letter: the first letter of a word not yet taken in that menu, else
// any free letter or digit, else none. Texts that have one already keep it; the part after a tab (a key
// shown beside the text) is never marked, and "&&" stays a literal ampersand.
QStringList With_Mnemonics(const QStringList &texts);
