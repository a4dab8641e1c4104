// Search and replace of the table browser on its table object.
#include "platform/base/number.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "settings/dates.h"
#include "settings/globals.h"
#include "tools/datagrid.h"
#include "tools/stddatawindow.h"

namespace qv {

namespace {

// Only JA, 1 and TRUE, after trimming and upper-casing, count as true; anything else, including
// "j", "nein" and empty text, is false.
bool logicalOf(const QString& text) {
  const QString u = text.trimmed().toUpper();
  return u == QLatin1String("JA") || u == QLatin1String("1") || u == QLatin1String("TRUE");
}

// The value a replacement writes into an N, L or D field; nullopt, after a
// German message, for a text that is no number or date.
std::optional<QVariant> typedValue(QWidget* owner, const xbase::FieldDef& f, const QString& text) {
  // L fields never fail: any text maps to true or false through logicalOf.
  if (f.type == 'L') return QVariant(logicalOf(text));
  const tools::FieldInput in = tools::parseFieldInput(f, text);
  if (!in.ok) {
    desktop::infoBox(owner, QStringLiteral("Ersetzen"), in.error + QStringLiteral("\r\nEs wurde nichts geschrieben."));
    return std::nullopt;
  }
  return in.value;
}

// C, M and every other type are written as text.
bool isTyped(char type) { return type == 'N' || type == 'F' || type == 'L' || type == 'D'; }

} // namespace

// Walks from the current record until a match, eof, bof going backwards, GLABBRUCH set or the
// table closed, and leaves the table on the record where it stopped; false only for an unknown
// field.
bool STDDATAWINDOW::GO(const QString& text, const QString& field, int direction, bool caseMatters) {
  const int index = table_->fieldIndex(field);
  if (index < 0) return false;
  const xbase::FieldDef f = table_->fieldDef(index);
  QString needle = text;
  QVariant wanted;
  switch (f.type) {
    case 'N':
    case 'F': wanted = base::parseNumber(text); break;
    case 'L': wanted = logicalOf(text); break;
    case 'D': wanted = CTOD(text.trimmed()); break;
    // needle is used only for C and M fields; other types not handled above are compared as
    // trimmed, case-sensitive text.
    default: needle = (caseMatters ? text : text.toUpper()).trimmed(); break;
  }
  // Notification is off during the walk so the view does not follow every skip.
  view_->setNotify(false);
  while (!table_->eof()) {
    // Pumping events each record keeps the window responsive and lets GLABBRUCH and a closed table
    // be seen mid-walk.
    desktop::pumpEvents();
    if (G().GLABBRUCH || !table_->isOpen()) break;
    bool match = false;
    if (f.type == 'C' || f.type == 'M') {
      QString value = table_->getString(index).trimmed();
      if (!caseMatters) value = value.toUpper();
      match = value.contains(needle);
    } else if (f.type == 'N' || f.type == 'F') {
      match = table_->getNumber(index) == wanted.toDouble();
    } else if (f.type == 'L') {
      match = table_->getLogical(index) == wanted.toBool();
    } else if (f.type == 'D') {
      const QDate d = table_->getDate(index), w = wanted.toDate();
      // An empty search date finds only empty dates, for example record 2 of three(); a valid date
      // must be equal.
      match = d.isValid() == w.isValid() && (!d.isValid() || d == w);
    } else {
      match = table_->getString(index).trimmed() == text.trimmed();
    }
    if (match) break;
    if (direction == 1) {
      table_->skip(1);
    } else {
      table_->skip(-1);
      // Going backwards, the walk stops at bof instead of testing further.
      if (table_->bof()) break;
    }
  }
  view_->setNotify(true);
  // The window may have been closed during the walk, so the view is not touched then.
  if (!table_->isOpen()) return true;
  view_->followTable();
  EOF_BOF();
  return true;
}

// Works only on the current record and returns false only for an unknown field; at eof, or when
// nothing matches or a typed value is refused, it returns true without writing.
bool STDDATAWINDOW::ERSETZ(const QString& replacement, const QString& search, const QString& field, bool whole,
                           bool caseMatters) {
  const int index = table_->fieldIndex(field);
  if (index < 0) return false;
  if (table_->eof()) return true;
  const xbase::FieldDef f = table_->fieldDef(index);
  QVariant value;
  if (isTyped(f.type)) {
    const auto typed = typedValue(this, f, replacement);
    if (!typed) return true;
    value = *typed;
  } else if (whole) {
    value = replacement;
  } else {
    // The search text where the search found it (its case rule, blanks
    // around it ignored); a value without it stays as it is.
    QString current = table_->getString(index);
    const QString needle = search.trimmed();
    // An empty needle finds nothing; example: "MEIER" without case rule is found at 0 in "meier
    // anna".
    const int at = needle.isEmpty() ? -1 : current.indexOf(needle, 0, caseMatters ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (at < 0) return true;
    current.replace(at, needle.size(), replacement);
    value = current;
  }
  const quint32 recno = table_->recNo();
  // Written under the record lock; then the table returns to the record and the view reloads what
  // was written.
  tools::writeFieldLocked(this, *table_, recno, index, value);
  table_->goTo(recno);
  view_->reload();
  return true;
}

// Needs the lock on the whole file and writes every record from 1 to the count in order, stopping
// at the first failed put; records written before it keep the new value.
bool STDDATAWINDOW::REPLACEFELD(const QString& text, const QString& field) {
  const int index = table_->fieldIndex(field);
  if (index < 0) return false;
  const xbase::FieldDef f = table_->fieldDef(index);
  QVariant value = text;
  if (isTyped(f.type)) {
    const auto typed = typedValue(this, f, text);
    if (!typed) return true;
    value = *typed;
  }
  if (table_->isReadOnly() || !table_->lockFile()) {
    desktop::infoBox(this, QStringLiteral("Replace-Ersetzen"),
                     QStringLiteral("Die Tabelle konnte nicht verriegelt werden, weil sie an einem anderen Platz "
                                    "bearbeitet wird.\r\nEs wurde nichts geändert."));
    return true;
  }
  // 0 stands for eof, so the position can be restored after the loop.
  const quint32 here = table_->eof() ? 0 : table_->recNo();
  const quint32 count = table_->recCount();
  QString error;
  for (quint32 r = 1; r <= count; ++r) {
    table_->goTo(r);
    if (!table_->put(index, value)) {
      error = table_->lastError();
      break;
    }
  }
  table_->unlock();
  if (!error.isEmpty()) desktop::errorBox(this, QStringLiteral("Replace-Ersetzen"), error);
  // From eof the table goes back behind the last record: with 3 records, goTo(4).
  table_->goTo(here ? here : count + 1);
  view_->reload();
  return true;
}

} // namespace qv
