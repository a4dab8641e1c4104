#pragma once
// The bound of a memo text read without its end. A memo whose end lies
// within its file (a DBT text up to its end mark, an FPT or dBASE IV text of
// the length its block header gives) is always read whole: the program's own
// notes are never cut. Only a DBT text without any end mark up to the end of
// its file (damage, or a foreign program) is cut here instead of being read on
// to the end of the memo file for every record. A reader that copies memo
// texts (an import) asks after each text whether it was cut, to say so in its
// protocol.
#include <QtGlobal>

namespace qv::xbase {

inline constexpr qint64 kMemoMaxBytes = 64 * 1024;

// The number of memo texts without an end this thread has read cut at kMemoMaxBytes since
// the last call; the count starts again at 0.
int takeMemoCuts();

} // namespace qv::xbase
