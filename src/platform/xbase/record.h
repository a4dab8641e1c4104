#pragma once
#include "platform/base/codepage.h"
#include <QByteArray>
#include <QString>
namespace qv::xbase {
struct FieldDef {
  QString name;      // upper case, at most 10 characters
  char type = 'C';   // C, D, L, M, N (foreign tables may carry F, I, B, Y, T, @, + ...)
  int length = 0;
  int decimals = 0;
};
// What a key expression reads of the current record; Table implements it.
class RecordSource {
public:
  virtual ~RecordSource() = default;
  virtual int fieldIndex(const QString& name) const = 0;      // -1 when unknown; name without regard to case
  virtual FieldDef fieldDef(int index) const = 0;
  virtual QByteArray rawField(int index) const = 0;           // raw bytes of the field in the current record
  virtual qv::base::CodePage codePage() const = 0;            // code page of the table's text
};
} // namespace qv::xbase
