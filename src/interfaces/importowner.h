#pragma once
// What the import windows ask of the windows around them, each offered on its
// own and found with dynamic_cast (test-then-call).
#include <QVariant>
#include <QVector>

namespace qv {

// The owner of an import window that wants to hear of a finished run (the
// interface chooser reloads the examinee window from it).
class ImportUpdateOwner {
public:
  virtual ~ImportUpdateOwner() = default;
  virtual void UPDATE() = 0;
};

// The owner of the CSV preview: takes the rows the user chose.
class CsvDatenOwner {
public:
  virtual ~CsvDatenOwner() = default;
  virtual void setCSVDATEN(const QVector<QVector<QVariant>>& rows) = 0;
};

} // namespace qv
