#pragma once
// The condition builder of the table query: the condition as a list of text
// parts in the filter language, each made from a field, a value and a
// comparison, joined by connectors, with brackets and the modifiers Upper,
// Val and Substr (each with its undo copy). Pure text logic.
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace qv {

// The ten entries of the comparison list and the two of the connector list, as shown.
QStringList operatorEntries();
QStringList connectorEntries();

// True when text is not empty and holds only the digits 0 to 9.
bool NUMERISCH(const QString& text);

struct ComparisonResult {
  QString text;                 // empty: refused (the box was shown)
  std::optional<bool> valCheck; // how the Val box is to be switched, when at all
};
// One comparison from the typed value, the field entry's name followed by its
// type letter ("NAMEC") and the chosen comparison entry. A refusal shows its
// error box owned by owner.
ComparisonResult GET_ART(QWidget* owner, const QString& value, const QString& fieldAndType, const QString& entry);

class ConditionParts {
public:
  enum Modifier { Upper = 1, Val = 2, Substr = 3 };

  const QStringList& parts() const { return parts_; }
  int count() const { return int(parts_.size()); }
  // All parts joined, as the condition box shows it.
  QString text() const { return parts_.join(QString()); }

  void add(const QString& part) {
    if (!part.isEmpty()) parts_.append(part);
  }
  void addConnector(const QString& entry);
  void openBracket();
  void closeBracket();
  // Ticks (on) or unticks a modifier on the last part; start and length are
  // the texts of the substring boxes.
  void modifier(Modifier which, bool on, const QString& fieldName, const QString& start = QString(),
                const QString& length = QString());
  void deleteLast();
  void reset() { parts_.clear(); }
  void clearUndo() { undo_[0].clear(), undo_[1].clear(), undo_[2].clear(); }

private:
  QStringList parts_;
  QString undo_[3];
};

} // namespace qv
