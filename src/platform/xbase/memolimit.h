#pragma once
// The bound of a memo text read. No memo field's editor ever held more than
// 64 KB; a memo whose end mark is missing (or whose length says more) is cut
// there instead of being read on to the end of the memo file for every
// record. A reader that copies memo texts (an import) asks after each text
// whether it was cut, to say so in its protocol.
#include <QtGlobal>

namespace qv::xbase {

inline constexpr qint64 kMemoMaxBytes = 64 * 1024;

// The number of memo texts this thread has read cut at kMemoMaxBytes since
// the last call; the count starts again at 0.
int takeMemoCuts();

} // namespace qv::xbase
