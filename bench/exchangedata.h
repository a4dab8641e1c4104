#pragma once
// Data of the exchange benchmarks: an ODAV registration file of n rows, and
// a data path whose examinees all lie in one period and trade (the selection
// of an export over everybody).
#include "datagen.h"

#include <QString>

namespace qv::bench {

// Writes an AZUBI file with its header and rows registrations (training-contract
// numbers of 16 characters, all different). False with a German text.
bool writeAzubiFile(const QString& path, int rows, QString* error);

// Sets JAHR and JAHR_G to period and BERUF to trade in every examinee of the
// data path and builds its tags again. False with a German text.
bool putAllInOnePeriod(const DataPath& target, const QString& period, const QString& trade, QString* error);

} // namespace qv::bench
