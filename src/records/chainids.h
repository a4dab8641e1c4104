#pragma once
// Rewriting the identifiers of an examinee's record chain (PERSNR, VRECNO,
// TINDEX) for the chain identifier editor: the number proposal and the
// rewrite, which locks every record of the chain before it writes any.
#include "platform/desktop/window.h"

#include <QString>
#include <QVector>

namespace qv::records {

// The personnel number without prefix and counter proposed for a chain row:
// the AVNR when asked for, or when PERSNR is an origin letter (F, C, D, O, X)
// followed by the AVNR; else PERSNR without its letter and "_nnn" when it has
// that form; else PERSNR unchanged.
QString proposedNumber(const QString& persnr, const QString& avnr, bool avnrAsNumber);

enum class ChainRewrite { Written, NotOpened, LockRefused, TooLong, Nothing };

// Rewrites the chain records (record numbers in list order): PERSNR "F" +
// number + "_" + counter (unless keepPersnr), VRECNO the previous record,
// TINDEX the stem of the first listed non-empty TINDEX (or one made for the
// first record when none has one) + "_" + counter. All records are locked
// first; when one lock is refused, nothing is written. A PERSNR over 50
// characters is refused. Every listed record but the last gets a follower
// and is closed in both parts in the same change; for each one that was
// open, the chain check's closing line goes into *protocol (when given) and
// its notice is shown, once the change is written.
ChainRewrite rewriteChain(desktop::Window* owner, const QVector<quint32>& recnos, const QString& number,
                          bool keepPersnr, QString* protocol = nullptr);

} // namespace qv::records
