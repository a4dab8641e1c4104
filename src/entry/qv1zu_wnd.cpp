/*
 * Lets the clerk enter the manual part-1 credit, a value from 0 to 40, and writes it into the
 * examinee record the examinee table sat on when the dialog opened. The constructor builds the
 * controls and remembers that record. EDITCHANGE enables Save only while the typed value lies in
 * range. PSHSAVE checks that the record may still be written, then stores the credit, its share
 * and its grade together, releases the record and closes the dialog after reporting the outcome.
 */
#include "entry/qv1zu_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "grading/exact.h"
#include "grading/grades.h"
#include "grading/pagerecords.h"
#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/opendb.h"

#include <QLineEdit>
#include <QPushButton>

namespace qv {

using desktop::ControlKind;
using grading::Exact;
namespace CS = desktop::ControlStyle;

namespace {
// Upper bound of the entry, checked on every edit.
const Exact kMaxCredit(40);
// The share a full credit stands for: PP100 is the credit divided by it, so a credit of 32 is
// stored as 80.
const Exact kCreditShare = Exact::fraction(4, 10);
} // namespace

QV1ZU_WND::QV1ZU_WND(Window* owner)
    : Dialog(owner, QStringLiteral("QV1ZU_WND"), QStringLiteral("QV1 40% Prüfungswert "), QSize(210, 92)) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  buildControls({
      {QString(), 103, ControlKind::Text, 6, 6, 198, 10, QStringLiteral("QV1 40% Wert eintragen"), CS::AlignCenter, {}},
      {QStringLiteral("SLE1"), 100, ControlKind::Edit, 75, 20, 60, 13, QString(), CS::AlignCenter, {}},
      {QString(), 104, ControlKind::Text, 4, 38, 202, 10,
       QStringLiteral("Sie können Werte zwischen 0,00 und 40,00 eintragen"), CS::AlignCenter, {}},
      {QStringLiteral("PSHSAVE"), 101, ControlKind::Button, 55, 56, 46, 28, QStringLiteral("S&peichern"), CS::Disabled, {}},
      {QStringLiteral("PSHCANCEL"), 102, ControlKind::Button, 109, 56, 46, 28, QStringLiteral("&Schließen"), 0, {}},
  });
  // Five characters fit the largest entry with two decimals.
  auto* value = controlAs<QLineEdit>(QStringLiteral("SLE1"));
  value->setMaxLength(5);
  value->setAlignment(Qt::AlignCenter);
  markWritable(value);
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHSAVE")), SAFE(), QStringLiteral("akt. Text speichern"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Fenster schliessen - Beenden"));
  connect(value, &QLineEdit::textChanged, this, [this] { EDITCHANGE(); });
  onClick(QStringLiteral("PSHSAVE"), [this] { PSHSAVE(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  POSTINIT(this, QStringLiteral("QV1zu"));
  // Only an open table gives a record to remember; the save later compares the table's record
  // against it.
  if (const xbase::Table* t = G().GODEVUDAZI.get(); t && t->isOpen()) loaded_.remember(*t);
}

void QV1ZU_WND::EDITCHANGE() {
  const Exact v = Exact::parse(controlAs<QLineEdit>(QStringLiteral("SLE1"))->text());
  // Both bounds are inclusive, so 0 and 40 enable Save; any value above 40 keeps it disabled.
  control(QStringLiteral("PSHSAVE"))->setEnabled(v >= Exact() && v <= kMaxCredit);
}

void QV1ZU_WND::PSHSAVE() {
  // Rounded to two places first, so the share and the grade are derived from the value that is
  // stored.
  const Exact credit = grading::R2(Exact::parse(controlAs<QLineEdit>(QStringLiteral("SLE1"))->text()));
  xbase::Table* t = G().GODEVUDAZI.get();
  if (!t || !t->isOpen()) {
    ENDDIALOG(0);
    return;
  }
  // Written only into the examinee the dialog was opened for, and not over a
  // credit changed elsewhere since unless the clerk keeps the entry.
  const records::SaveSeat seat =
      records::seatForSave(this, *t, loaded_, {QStringLiteral("PP"), QStringLiteral("PP100"), QStringLiteral("G5_G")});
  // A Keep answer, or a refusal that gives no reason, leaves the dialog open with Save enabled.
  // Only Keep re-remembers the record, so the next Save overwrites what is stored now.
  if (seat.kind == records::SaveSeat::Keep || (seat.kind == records::SaveSeat::Refused && seat.why.isEmpty())) {
    // The entry stays in the dialog; kept, the next Save writes it over what is stored now.
    if (seat.kind == records::SaveSeat::Keep && records::findLoaded(*t, loaded_)) loaded_.remember(*t);
    control(QStringLiteral("PSHSAVE"))->setEnabled(true);
    return;
  }
  // Any other refusal closes the dialog and shows the reason when there is one.
  if (!seat.ready()) {
    if (!seat.why.isEmpty())
      desktop::interaction().message(this, QStringLiteral("Fehler"),
                                     QStringLiteral("Der QV1-Wert konnte nicht gespeichert werden !\r\n") + seat.why,
                                     desktop::Style::OkOnly | desktop::Style::IconHand);
    ENDDIALOG(0);
    return;
  }
  const QString pp = grading::shareText(credit);
  // The credit, its share and its grade reach the file in one write.
  const bool ok = t->updateWith([&](xbase::Table& r) {
    bool put = r.putString(QStringLiteral("PP"), pp);
    // PP100 is written only for a non-zero credit; a zero credit leaves the stored PP100
    // untouched.
    if (!credit.isZero()) put = put && r.putString(QStringLiteral("PP100"), grading::shareText(grading::R2(credit / kCreditShare)));
    // Read back from the PP text so the grade follows the stored value: 32 gives NOTE(R2(32 * 3 /
    // 0.4)) = NOTE(240). A zero credit gives an empty grade.
    const Exact stored = grading::readShare(pp);
    const QString grade = credit.isZero() ? QString() : NOTE(grading::R2(stored * 3 / kCreditShare));
    return put && r.putString(QStringLiteral("G5_G"), grading::buildCreditManual(r.getString(QStringLiteral("G5_G")), stored, grade));
  });
  loaded_.remember(*t);
  // The record is released after the write, whether or not the write succeeded.
  t->unlock();
  if (ok)
    desktop::interaction().message(this, QStringLiteral("Hinweis"), QStringLiteral("Der QV1-Wert wurde gespeichert !"),
                                   desktop::Style::OkOnly | desktop::Style::IconInformation);
  else
    desktop::interaction().message(this, QStringLiteral("Fehler"),
                                   QStringLiteral("Der QV1-Wert konnte nicht gespeichert werden !\r\n") + t->lastError(),
                                   desktop::Style::OkOnly | desktop::Style::IconHand);
  ENDDIALOG(0);
}

void QV1ZU_WND::PSHCANCEL() { ENDDIALOG(0); }

} // namespace qv
