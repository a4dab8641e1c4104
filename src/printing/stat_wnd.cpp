#include "printing/stat_wnd.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "grading/context.h"
#include "grading/examinee.h"
#include "grading/grades.h"
#include "grading/keptarea.h"
#include "grading/passdecision.h"
#include "grading/pagerecords.h"
#include "grading/resultarray.h"
#include "grading/weightfiles.h"
#include "grading/weights.h"
#include "platform/base/codepage.h"
#include "platform/base/clock.h"
#include "platform/os/datagate.h"
#include "platform/os/gatedopen.h"
#include "platform/xbase/table.h"
#include "printing/listpage.h"
#include "printing/wechslegruppe.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/periods.h"
#include "settings/protocol.h"
#include "tables/opendb.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <array>
#include <exception>

namespace qv::lists {

using desktop::ControlKind;
using grading::Exact;
namespace CS = desktop::ControlStyle;

STAT_WND::STAT_WND(Window* owner)
    : Dialog(owner, QStringLiteral("Stat_wnd"), QStringLiteral("Statistik-Fenster (Berichts-Bogen)"), QSize(250, 120)) {
  buildControls({
      {QStringLiteral("TXT106"), 106, ControlKind::Text, 6, 6, 50, 12, QStringLiteral("Druckdatum"), CS::VCenter, {}},
      {QStringLiteral("DTP2"), 105, ControlKind::Date, 60, 6, 53, 12, QString(), 0, {}},
      {QStringLiteral("TXT103"), 103, ControlKind::Text, 6, 24, 50, 12, QStringLiteral("Zeitraum"), CS::VCenter, {}},
      {QStringLiteral("DTP1"), 101, ControlKind::Date, 60, 24, 33, 12, QString(), 0, {}},
      {QStringLiteral("CHK3"), 102, ControlKind::Check, 100, 24, 70, 12, seasonCaption(false), 0, {}},
      {QStringLiteral("CHK4"), 104, ControlKind::Check, 6, 40, 133, 12, partCaption(false), 0, {}},
      {QStringLiteral("TXT109"), 109, ControlKind::Text, 6, 58, 60, 12, QStringLiteral("Die Prüfung hat"), CS::VCenter, {}},
      {QStringLiteral("TXT1"), 107, ControlKind::Text, 66, 58, 27, 12, QString(), CS::AlignCenter | CS::VCenter, {}},
      {QStringLiteral("TXT108"), 108, ControlKind::Text, 98, 58, 40, 12, QStringLiteral("Personen"), CS::VCenter, {}},
      {QStringLiteral("CHK5"), 111, ControlKind::Check, 6, 76, 133, 12, QStringLiteral("Prüfungsübersicht ausgeben"), 0, {}},
      wrapButton(QStringLiteral("PSHDRUCK"), 110, 180, 90, 27, 24, QStringLiteral("OK")),
      wrapButton(QStringLiteral("PSHCANCEL"), 100, 215, 90, 27, 24, QStringLiteral("A&bbrechen")),
  });
  valueBox(controlAs<QLabel>(QStringLiteral("TXT1")), G().GOBRUSHWEISS);
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHDRUCK")), qv::OK(), QStringLiteral("Drucken der Liste"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Abbrechen - Fenster schliessen"));
  onClick(QStringLiteral("PSHDRUCK"), [this] { PSHDRUCK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("CHK3"), [this] {
    controlAs<QCheckBox>(QStringLiteral("CHK3"))->setText(seasonCaption(checked("CHK3")));
    HOLEDATEN();
  });
  onClick(QStringLiteral("CHK4"), [this] {
    controlAs<QCheckBox>(QStringLiteral("CHK4"))->setText(partCaption(checked("CHK4")));
    HOLEDATEN();
  });
  connect(controlAs<QDateEdit>(QStringLiteral("DTP1")), &QDateEdit::dateChanged, this, [this] { HOLEDATEN(); });
  POSTINIT(this, QStringLiteral("Statistik"));
}

bool STAT_WND::checked(const char* name) const {
  auto* b = controlAs<QAbstractButton>(QString::fromLatin1(name));
  return b && b->isChecked();
}
QString STAT_WND::period() const {
  return periodCode(controlAs<QDateEdit>(QStringLiteral("DTP1"))->date(), checked("CHK3"));
}
bool STAT_WND::part2() const { return checked("CHK4"); }

bool STAT_WND::SETUP() {
  control(QStringLiteral("PSHDRUCK"))->setEnabled(false);
  const QString now = ZEITRAUM();
  auto* season = controlAs<QCheckBox>(QStringLiteral("CHK3"));
  {
    const QSignalBlocker quiet(season);
    setupYearPicker(controlAs<QDateEdit>(QStringLiteral("DTP1")), now.left(4).toInt(), true);
    season->setChecked(now.mid(4, 2) == QLatin1String("WI"));
    season->setText(seasonCaption(season->isChecked()));
  }
  controlAs<QDateEdit>(QStringLiteral("DTP2"))->setDate(base::today());
  HOLEDATEN();
  return true;
}

void STAT_WND::PSHCANCEL() {
  _ALIST.clear();
  ENDDIALOG(2);
}

void STAT_WND::HOLEDATEN() {
  const QString p = period();
  const bool p2 = part2();
  if (!openExaminees(p2 ? QStringLiteral("INNRG2") : QStringLiteral("INNR"))) return;
  CloseExaminees closer;
  int count = 0;
  _ALIST = examinees(*G().GODEVUDAZI, p, p2, &count);
  controlAs<QLabel>(QStringLiteral("TXT1"))->setText(QString::number(count));
  control(QStringLiteral("PSHDRUCK"))->setEnabled(!_ALIST.isEmpty());
}

QVector<quint32> STAT_WND::examinees(xbase::Table& t, const QString& p, bool p2, int* counted) {
  QVector<quint32> out;
  const int iPeriod = t.fieldIndex(p2 ? QStringLiteral("JAHR_G") : QStringLiteral("JAHR"));
  const int iClosed = t.fieldIndex(p2 ? QStringLiteral("ZU2") : QStringLiteral("ZU1"));
  const int iTrade = t.fieldIndex(QStringLiteral("BERUF"));
  const QString trade = G().GCBERUF;
  int count = 0;
  if (t.seek(p)) {
    for (; !t.eof() && fieldIs(t, iPeriod, p); t.skip()) {
      // The trade as text only when it is not the chosen one.
      const bool same = trimmedFieldIs(t, iTrade, trade);
      const QString beruf = same ? trade : t.getString(iTrade).trimmed();
      if (!beruf.startsWith(trade)) continue;  // the one prefix test: an empty trade lets all pass
      if (t.getLogical(iClosed)) continue;
      ++count;
      if (!beruf.isEmpty() && !same) {
        if (counted)
          FEHLERBOX(this, QStringLiteral("Fehler"),
                    QStringLiteral("Der Ausbildungsberuf der Prüflinge passt nicht zum gewählten Fachbereich !") + kCrLf +
                        QStringLiteral("Bitte ändern Sie den Fachbereich in den Systemeinstellungen."));
        break;
      }
      out.append(t.recNo());
    }
  }
  if (counted) *counted = count;
  return out;
}

void STAT_WND::compute(const QString& period, QVector<ExamineeGrades>* rows, GradeStatistics* stats) {
  const bool p2 = part2();
  const int n = p2 ? 4 : 5;
  QVector<ExamineeGrades> out(_ALIST.size());
  for (ExamineeGrades& r : out) r.areas = QVector<int>(n, 0);
  GradeStatistics st;
  if (openExaminees(p2 ? QStringLiteral("INNRG2") : QStringLiteral("INNR"))) {
    CloseExaminees closer;
    xbase::Table& t = *G().GODEVUDAZI;
    // The period's examinees as they stand now: the record numbers read when
    // the window opened may belong to others after a colleague's pack.
    _ALIST = examinees(t, period, p2, nullptr);
    out = QVector<ExamineeGrades>(_ALIST.size());
    for (ExamineeGrades& r : out) r.areas = QVector<int>(n, 0);
    t.setOrder(QString());
    grading::GradingContext context = grading::GradingContext::fromGlobals(this);
    context.weights = std::make_shared<grading::CachedWeightSource>();
    // The number of weighted sub-areas of each area, read once for each
    // regulation an examinee of the period is graded by, and only for those:
    // an examinee's areas count with the table of his own (part 2 of the
    // July-2008 regulation has its own tables), and a period holding only
    // the tables of its examinees' regulation is never asked for another.
    std::array<QVector<int>, 2> tasksOf{QVector<int>(n + 1, 0), QVector<int>(n + 1, 0)};
    std::array<bool, 2> read{};
    auto tasksFor = [&](bool kunden) -> const QVector<int>& {
      const size_t v = kunden ? 1 : 0;
      if (!read[v]) {
        read[v] = true;
        for (int a = 1; a <= n; ++a) {
          const grading::GroupAnswer view =
              grading::weightRows(context, QString::number(a), false, period, p2, QString(), kunden);
          if (!view.missing && view.rows.size() >= 7)
            tasksOf[v][a] = std::clamp(static_cast<int>(Exact::parse(view.rows[6].value(2)).whole()), 0, 5);
        }
        if (G().GLABBRUCH) G().GLABBRUCH = false;
      }
      return tasksOf[v];
    };
    for (qsizetype i = 0; i < _ALIST.size(); ++i) {
      if (!t.goTo(_ALIST[i]) || t.eof()) continue;
      ExamineeGrades& row = out[i];
      row.number = t.getString(p2 ? QStringLiteral("PNR_G") : QStringLiteral("PNR")).trimmed().rightJustified(5) +
                   (t.getString(QStringLiteral("WH")).trimmed().isEmpty() ? QStringLiteral("  ") : QStringLiteral(" W"));
      bool incomplete = false, fiveOrSix = false;
      const QVector<int>& tasks = tasksFor(grading::gradedBy2008Table(p2, grading::recordTrade(t, G().GCBERUF),
                                                                      t.getLogical(QStringLiteral("VNEU"))));
      const QString g5g = p2 ? t.getString(QStringLiteral("G5_G")) : QString();
      // Part 2: the grading engine's verdict on the stored record, with one
      // grade per area (a kept area the grade it carries; a stored grade
      // that no longer follows the points is named and today's counted).
      // Part 1: the engine's grading of the part-1 pages (a page with
      // examiner points by today's table, one without by its stored figures).
      std::optional<grading::StoredVerdict> verdict;
      std::optional<grading::Part1Verdict> verdict1;
      if (p2) verdict.emplace(grading::storedVerdict(context.forRecord(t), t));
      else verdict1.emplace(grading::storedPart1Verdict(context, t));
      for (int a = 1; a <= n; ++a) {
        const QString page = t.getString(p2 ? QStringLiteral("G%1_G").arg(a) : QStringLiteral("G%1").arg(a));
        bool areaIncomplete = false;
        // A kept area was complete when it was graded: today's rows do not count it.
        if (!(p2 && a == 4 && page.startsWith(grading::kExemptMark)) && (!p2 || grading::measuredToday(g5g, a))) {
          const PointArray d = LIESDATEN(page);
          for (int k = 1; k <= 3 * tasks[a]; ++k)
            if (d.at(k).trimmed().isEmpty()) areaIncomplete = true;
        }
        // Each area on its own completeness; the examinee's overall grade
        // follows any incomplete area.
        QChar c = u' ';
        if (verdict1) {
          const QString& grade = verdict1->areas[static_cast<size_t>(a - 1)].grade;
          if (!grade.isEmpty()) c = grade.at(0);
        } else {
          // The engine's grade of the area: none where its points are blank
          // or add up to 0, whatever grade an earlier save stored.
          const grading::AreaGrade& area = verdict->areas[static_cast<size_t>(a)];
          c = area.grade.isEmpty() ? QChar(u' ') : area.grade.at(0);
          if (area.stale && !areaIncomplete)
            st.storedDiffers << QStringLiteral("Prüfnr. ") + row.number.trimmed() + QStringLiteral(": gespeicherte Note ") +
                                    QString(area.stored) + QStringLiteral(" im Bereich ") + QString::number(a) +
                                    QStringLiteral(" passt nicht zu den Punkten (Note ") + area.grade.trimmed() +
                                    QStringLiteral("): im T2-Dialog neu speichern.");
        }
        const int grade = areaIncomplete || c < u'1' || c > u'6' ? 0 : c.digitValue();
        row.areas[a - 1] = grade;
        ++st.counts[a][grade == 0 ? 7 : grade];
        if (!p2 && (grade == 5 || grade == 6)) fiveOrSix = true;
        incomplete = incomplete || areaIncomplete;
      }
      // Whether a save stored part 1's credit or part 2's points sum at all.
      const grading::StoredResults stored = grading::storedResults(t);
      bool noPoints = false;
      Exact s;
      QString finalGrade;
      if (p2) {
        // Without a verdict of today (the one rule of the grading engine) the
        // examination counts neither as complete nor in the grade table: an
        // area of block 2 without points is incomplete, a record without a
        // points sum (or without points in area 1) has none.
        incomplete = incomplete || verdict->missing == grading::NoVerdict::Incomplete;
        noPoints = !stored.share || verdict->missing == grading::NoVerdict::NoSum;
        // The final value every other road shows (exempt from WiSo: share and
        // credit divided by 0,9) with the grade of the exact value (the IT
        // trades: of their part-2 points). A stored value the pages no longer
        // give (the IT trades: an examinee exempt from WiSo stored under the
        // older reading (A + B) / 3; trades 1 to 5: a share changed by hand or
        // stored before a page was changed) counts as today's grading of the
        // pages gives it, and the stored one is named beside it, as the
        // result list, the plausibility check and the ODAV protocol name it.
        if (!noPoints) {
          const grading::GradingContext rc = context.forRecord(t);
          const grading::StoredVerdict& v = *verdict;
          s = v.finalValue;
          finalGrade = v.finalGrade;
          if (v.totals && !v.shareFollows) {
            const bool it = rc.itTrade();
            if (!it) {
              const QString storedShare = v.storedShare.text(2);
              row.stored = QStringLiteral("Anteil T2 ") + storedShare;
              st.storedDiffers << QStringLiteral("Prüfnr. ") + row.number.trimmed() +
                                      QStringLiteral(": gespeicherter Anteil Teil 2 ") + storedShare +
                                      QStringLiteral(" passt nicht zu den Seiten (") + v.pagesShare.text(3) +
                                      QStringLiteral(", Gesamtergebnis ") + s.text(2) +
                                      QStringLiteral("): im T2-Dialog neu speichern.");
            } else if (s != grading::R2(v.storedShare)) {
              row.stored = grading::R2(v.storedShare).text(2);
              st.storedDiffers << QStringLiteral("Prüfnr. ") + row.number.trimmed() +
                                      QStringLiteral(": gespeichertes Ergebnis ") + row.stored +
                                      QStringLiteral(" passt nicht zu den Seiten (") + s.text(2) +
                                      QStringLiteral("): im T2-Dialog neu speichern.");
            }
          }
        }
      } else {
        noPoints = !stored.credit;
      }
      // Part 1: the grade of the part-1 points, as the part-1 window and the
      // certificate grade them, not of the per cent rounded from them.
      const int G = noPoints ? 0
                    : p2     ? (s > Exact() ? finalGrade.trimmed().toInt() : 0)
                             : grading::storedPart1Grade(t).trimmed().toInt();
      if (incomplete || noPoints) {
        row.overall = 0;
        ++st.counts[0][7];
      } else if (G == 0) {
        row.overall = 0;
      } else {
        row.overall = G;
        ++st.counts[0][G];
      }
      if (!p2 && !fiveOrSix) ++st.withoutFiveOrSix;
      if (p2) {
        // The pass decision is today's grading of the record (as every other
        // road shows it); a stored OK that says otherwise (a kept area at a
        // limit graded by an earlier version, a share changed by hand) is named.
        // Without totals of the pages, or without a stored points sum, there
        // is no verdict of today: the examinee counts neither as passed nor
        // as failed, and a stored OK is named beside, not used.
        const bool today = verdict->today() && !noPoints;
        const bool passed = today && verdict->passed;
        if (!today && verdict->storedOk) {
          const QString said = QStringLiteral("bestanden");
          row.stored = row.stored.isEmpty() ? said : row.stored + QStringLiteral(", ") + said;
          st.storedDiffers << QStringLiteral("Prüfnr. ") + row.number.trimmed() + QStringLiteral(": gespeichert \"") +
                                  said + QStringLiteral("\", heute keine Entscheidung (") +
                                  (incomplete ? QStringLiteral("nicht kpl. erfasst") : QStringLiteral("Punktesumme fehlt")) +
                                  QStringLiteral("): im T2-Dialog vervollständigen.");
        }
        if (!incomplete && today && passed != verdict->storedOk) {
          const QString said = verdict->storedOk ? QStringLiteral("bestanden") : QStringLiteral("nicht bestanden");
          row.stored = row.stored.isEmpty() ? said : row.stored + QStringLiteral(", ") + said;
          st.storedDiffers << QStringLiteral("Prüfnr. ") + row.number.trimmed() + QStringLiteral(": gespeichert \"") +
                                  said + QStringLiteral("\" passt nicht zu den Punkten (heute \"") +
                                  (passed ? QStringLiteral("bestanden") : QStringLiteral("nicht bestanden")) +
                                  QStringLiteral("\"): im T2-Dialog neu speichern.");
        }
        if (!incomplete && passed) {
          row.result = QStringLiteral("bestanden");
          ++st.passed;
        } else if (incomplete) {
          row.result = QStringLiteral("nicht kpl. erfasst");
        } else if (row.overall == 0) {
          row.result = QStringLiteral("Punktesumme fehlt");
        } else if (!today) {
          row.result = verdict->missing == grading::NoVerdict::Incomplete ? QStringLiteral("nicht kpl. erfasst")
                                                                          : QStringLiteral("Punktesumme fehlt");
        } else {
          row.result = QStringLiteral("nicht bestanden");
        }
      }
    }
  }
  if (rows) *rows = out;
  if (stats) *stats = st;
}

QVector<ExamineeGrades> STAT_WND::HOLERESULT_LISTE(const QString& period) {
  QVector<ExamineeGrades> rows;
  compute(period, &rows, nullptr);
  return rows;
}

GradeStatistics STAT_WND::HOLERESULT(const QString& period) {
  GradeStatistics st;
  compute(period, nullptr, &st);
  return st;
}

namespace {
const char* const kAreas1[] = {"Planung", "Montage", "Sicherheit", "Fehlersuche", "Übergabe"};
const char* const kAreas2[] = {"Kundenauftrag", "Systementwurf", "Fu/Sys-Analyse", "WiSo"};

// A free text of the folder "Formular" (ANSI, name without regard to case).
// A missing text is left out; one behind a link below the data path, or one
// of two names that differ only in case (neither can be told to be the
// text), is left out with a box that names the link or both names.
QString formText(Window* owner, const QString& name) {
  const QString path = xbase::findFileNoCase(G().GCDATENPFAD + QStringLiteral("Formular/") + name);
  const QString clash = os::lastCaseClash();
  QByteArray bytes;
  if (!clash.isEmpty() || !os::readWholeFile(path, bytes, qint64(1) << 24)) {
    if (!clash.isEmpty())
      FEHLERBOX(owner, QStringLiteral("Fehler"),
                QStringLiteral("Der Text") + kCrLf + path + kCrLf + QStringLiteral("wird nicht gedruckt.") + kCrLf + clash);
    else if (os::lastCallRefused())
      FEHLERBOX(owner, QStringLiteral("Fehler"),
                QStringLiteral("Der Text") + kCrLf + path + kCrLf + QStringLiteral("wird nicht gedruckt.") + refusalLine());
    return QString();
  }
  return base::decode(bytes, base::CodePage::Ansi1252);
}
} // namespace

void STAT_WND::PSHDRUCK() {
  control(QStringLiteral("PSHDRUCK"))->setEnabled(false);
  const bool p2 = part2();
  const QString p = period();
  // The table the period's examinees need (the variant of their regulation), no other.
  QVector<quint32> now;
  if (openExaminees(p2 ? QStringLiteral("INNRG2") : QStringLiteral("INNR"))) {
    CloseExaminees closer;
    now = examinees(*G().GODEVUDAZI, p, p2, nullptr);
  }
  GroupTable groups;
  groups.FOREXAMINEES(now, p2);
  if (groups.need != grading::RunTable::None &&
      !PRUEFGRUPPE(this, p, p2, QString(), groups.need == grading::RunTable::Regulation2008))
    return;
  setPageValues();
  auto doc = lists::makeDocument(QStringLiteral("QVStatistik"));
  last_ = doc;
  if (doc->DOC_DRUCKER_DIALOG(shellOf(this), 1022, 0) && doc->DOC_DRUCKEN_TRUE()) {
    doc->DOC_SEITEN_MODUS();
    try {
      report(doc, p, p2);
    } catch (const std::exception&) {
      // The drawing broke off; what there is still goes out.
    }
  }
  doc->DOC_VERARBEITEN();
  ENDDIALOG(1);
}

void STAT_WND::report(const std::shared_ptr<AUSGABE>& shared, const QString& p, bool p2) {
  AUSGABE& doc = *shared;
  const Globals& g = G();
  const int n = p2 ? 4 : 5;
  QStringList areas;
  for (int a = 0; a < n; ++a) areas << QString::fromUtf8(p2 ? kAreas2[a] : kAreas1[a]);
  // Area 1 carries the name of the trade's regulation, as the entry windows
  // show it: "Arbeitsauftrag" for the IT trades.
  if (p2) areas[0] = grading::areaOneName(true, g.GCBERUF);
  int y = 0;
  newPage(doc);
  int h = 0;
  // A block of the given height that would run past the page limit starts a new page.
  // (paper, margins and the font in use).
  auto room = [&](int height, bool bold) {
    if (y + height > g.GNSEITEHOEHE && y > 0) {
      newPage(doc);
      lists::font(doc, g.GNSCHRIFTAKT, bold);
      y = 0;
    }
  };
  if (checked("CHK5")) {
    lists::font(doc, g.GNSCHRIFT2, true);
    h = lineHeight(g.GNSCHRIFTAKT);
    const QVector<ExamineeGrades> rows = HOLERESULT_LISTE(p);
    y += h;
    fittedLine(doc, y, 1, QStringLiteral("Prüfnr.+WH,  A1, A2, A3, A4") + (p2 ? QString() : QStringLiteral(", A5")) +
                                QStringLiteral(", GN"));
    for (const ExamineeGrades& r : rows) {
      y += h;
      QStringList values;
      for (int v : r.areas) values << QString::number(v);
      values << QString::number(r.overall);
      QString last = p2 ? r.result : values.takeLast();
      if (!r.stored.isEmpty()) last += QStringLiteral("  (gespeichert ") + r.stored + u')';
      fittedLine(doc, y, 1, r.number + QString(6, u' ') + values.mid(0, 5).join(QString(4, u' ')) + QString(4, u' ') + last);
      if (y + 100 >= g.GNSEITEHOEHE) {
        newPage(doc);
        lists::font(doc, g.GNSCHRIFT2, true);
        h = lineHeight(g.GNSCHRIFTAKT);
        y = 0;
      }
    }
    newPage(doc);
  }
  // Title block.
  lists::font(doc, g.GNSCHRIFT1, true);
  h = lineHeight(g.GNSCHRIFTAKT);
  logo(doc);
  y = 0;
  fittedLine(doc, 0, 1, QStringLiteral("Berichtsbogen"), 0, 1000);
  fittedLine(doc, 0, 2, seasonLine(p), rightStart(doc, seasonLine(p), 1020));
  y = 75;
  fittedLine(doc, 75, 1, partTitle(p2, g.GLITBERUF()), 0, g.GNSEITEBREITE - 120);
  y += h;
  fittedLine(doc, y, 1, QStringLiteral("Fachrichtung ") + tradeName(g.GCBERUF), 0, g.GNSEITEBREITE - 120);
  y = 350;
  lists::font(doc, g.GNSCHRIFT2, true);
  h = lineHeight(g.GNSCHRIFTAKT);
  fittedLine(doc, 350, 1,
             QStringLiteral("Name der Prüfinstitution (HWK,Innung): ____________________________________________"));
  y += h;
  fittedLine(doc, y, 2, dateText(controlAs<QDateEdit>(QStringLiteral("DTP2"))->date()));
  lists::font(doc, g.GNSCHRIFTAKT, false);
  y += h + 10;
  doc.GDI_LINE(0, y, -200000, y);
  y += 10;
  // Grade distribution.
  int r = n + 2;
  y = 500 + h;
  fittedLine(doc, y, 1, QStringLiteral("Notenspiegel zur Prüfung"));
  lists::font(doc, 40, true);
  h = 50;
  y += 50;
  room(r * 50, true);
  QVector<GridCell> labels{GridCell{1, 1, 5, QStringLiteral("Anforderungsgruppen"), 1}};
  for (int a = 1; a <= n; ++a) labels << GridCell{1, 1 + a, 5, areas[a - 1], 1};
  labels << GridCell{1, r, 5, QStringLiteral("Gesamtprüfung"), 2};
  grid(shared, 0, y, 1, r, 500, 50, {1}, labels);
  const GradeStatistics st = HOLERESULT(p);
  QVector<GridCell> counts;
  for (int c = 1; c <= 7; ++c)
    counts << GridCell{c, 1, 0, c <= 6 ? QStringLiteral("Note %1").arg(c) : QStringLiteral("X"), 3};
  for (int c = 1; c <= 7; ++c) {
    for (int a = 1; a <= n; ++a) counts << GridCell{c, 1 + a, 0, NULLTRIM(Exact(st.counts[a][c])), 3};
    counts << GridCell{c, r, 0, NULLTRIM(Exact(st.counts[0][c])), 3};
  }
  grid(shared, 500, y, 7, r, 150, 50, {1}, counts);
  // Totals.
  const QString total = controlAs<QLabel>(QStringLiteral("TXT1"))->text();
  y += r * 50 + 50;
  room(100, true);
  fittedLine(doc, y, 1, QStringLiteral("Gesamtzahl der Prüflinge: ") + total);
  y += 50;
  const QString share = p2 ? QStringLiteral("davon haben die Gesamtprüfung bestanden: ") + QString::number(st.passed)
                           : QStringLiteral("davon in allen Prüfungsteilen besser Note 4: ") +
                                 QString::number(st.withoutFiveOrSix);
  const int shareAt = rightStart(doc, share, 900);
  fittedLine(doc, y, 1, QStringLiteral("kpl. ausgeführte Prüfungen: ") + QString::number(total.toInt() - st.counts[0][7]), 0,
             shareAt - 20);
  fittedLine(doc, y, 2, share, shareAt);
  lists::font(doc, g.GNSCHRIFT2, false);
  h = lineHeight(g.GNSCHRIFTAKT);
  // Stored final values the pages no longer give: counted above by today's
  // grading, each named with its stored value.
  for (const QString& line : st.storedDiffers) {
    y += h;
    room(h, false);
    fittedLine(doc, y, 1, line);
  }
  auto freeText = [&](const QString& name) {
    const QString text = formText(this, name);
    if (text.isEmpty()) return;
    QString t = text;
    if (t.endsWith(kCrLf)) t.chop(2);
    for (const QString& line : wrapToWidth(doc, t, g.GNSEITEBREITE - 100)) {
      room(h, false);
      fittedLine(doc, y, 1, line);
      y += h;
    }
  };
  y += 2 * h;
  if (p2 && g.GCBERUF == QLatin1String("1")) freeText(QStringLiteral("BerichtsbZusatz1.txt"));
  // Committee findings.
  y += 2 * h;
  room(h, false);
  fittedLine(doc, y, 1, QStringLiteral("Der Prüfungsausschuss hat folgende Feststellungen getroffen(bitte ankreuzen):"));
  y += h;
  lists::font(doc, 40, true);
  h = 50;
  y += 50;
  r = n + 1;
  room(r * 50, true);
  QVector<GridCell> findingsLabels{GridCell{1, 1, 5, QStringLiteral("Anforderungsgruppen"), 1}};
  for (int a = 1; a <= n; ++a) findingsLabels << GridCell{1, 1 + a, 5, areas[a - 1], 1};
  grid(shared, 0, y, 1, r, 500, 50, {1}, findingsLabels);
  QVector<GridCell> findings;
  const char* heads[] = {"zu schwer", "zu leicht", "in Ordnung"};
  for (int c = 1; c <= 3; ++c) {
    findings << GridCell{c, 1, 0, QString::fromLatin1(heads[c - 1]), 3};
    for (int a = 1; a <= n; ++a) findings << GridCell{c, 1 + a, 0, QStringLiteral("[ ]"), 3};
  }
  grid(shared, 500, y, 3, r, 300, 50, {1}, findings);
  y += r * 50 + 50;
  lists::font(doc, g.GNSCHRIFT2, false);
  h = lineHeight(g.GNSCHRIFTAKT);
  freeText(QStringLiteral("Berichtsbogen.txt"));
}

void STATISTIK(Window* shell) {
  STAT_WND w(shell);
  if (w.SETUP()) w.SHOW();
}

} // namespace qv::lists
