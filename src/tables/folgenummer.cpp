#include "tables/folgenummer.h"

#include "tables/changejournal.h"

#include "dialogs/dlgfeedback.h"
#include "platform/base/clock.h"
#include "platform/desktop/pump.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/strings.h"
#include "tables/opendb.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qv {

using xbase::Table;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
bool stemByWalk = false;
bool chainsOneAtATime = false;
quint64 stemHashMask = ~quint64(0);

QString allTrim(const QString& s) {
  qsizetype a = 0, b = s.size();
  while (a < b && s[a] == u' ') ++a;
  while (b > a && s[b - 1] == u' ') --b;
  return s.mid(a, b - a);
}
QString rTrim(const QString& s) {
  qsizetype b = s.size();
  while (b > 0 && s[b - 1] == u' ') --b;
  return s.left(b);
}
bool isEmptyText(const QString& s) { return allTrim(s).isEmpty(); }
// A differs from B unless A begins with the whole of B; an empty B differs from nothing.
bool differs(const QString& a, const QString& b) { return !b.isEmpty() && !a.startsWith(b); }
QString digits(qint64 n, int width) { return QStringLiteral("%1").arg(n, width, 10, QChar(u'0')); }
// The whole number the text begins with (after blanks), 0 when none.
qint64 leadingNumber(const QString& s) {
  const QString t = allTrim(s);
  qint64 v = 0;
  for (QChar c : t) {
    if (!c.isDigit()) break;
    v = v * 10 + c.digitValue();
  }
  return v;
}
// 1-based position of the last "_", 0 when none.
qsizetype lastUnderscore(const QString& s) { return s.lastIndexOf(u'_') + 1; }

// The stem of record i's own person number: up to before the last "_", or the
// stored value with its trailing blanks when it holds no "_".
QString ownStem(const QString& stored) {
  const qsizetype p = stored.lastIndexOf(u'_');
  return p >= 0 ? stored.left(p) : stored;
}
// The stem of any other record: up to before the last "_", or the trimmed value.
QString otherStem(const QString& stored) {
  const qsizetype p = stored.lastIndexOf(u'_');
  return p >= 0 ? stored.left(p) : allTrim(stored);
}

struct Entry {
  QString avnr, name, persnr, jahrG, wh, vpjahr;
  quint32 recno = 0;
  qint64 vrecno = 0;
  QString tindex;

  Usual toUsual() const {
    return UsualArray{avnr, name, persnr, jahrG, wh, vpjahr, Usual(qint64(recno)), Usual(vrecno), tindex};
  }
};

QString chainListText(Window* owner, const std::vector<Entry>& entries) {
  UsualArray rows;
  for (const Entry& e : entries) rows.append(e.toUsual());
  return allTrim(ARRAY2STRINGX(owner, Usual(rows), QString(25, u'-') + kCrLf, kCrLf));
}

// Record numbers by person stem and stored name, kept current as the run
// writes person numbers; answers what a walk over the table would find. Kept
// small for a million records: per record only a hash of its key, the records
// sorted by that hash once, the few whose person number the run changes
// apart. The hash only narrows the search: each record it names is confirmed
// against the record itself (see ChainCheck::gather).
class StemIndex {
public:
  // Room for the records of a table of n, taken once: growing by doubling
  // would hold the old and the new block at once.
  void reserve(quint32 n) {
    sorted_.reserve(n);
    current_.reserve(size_t(n) + 1);
    listed_.reserve(size_t(n) + 1);
  }
  void add(const QString& persnr, const QString& name, quint32 r) {
    const quint64 h = hash(otherStem(persnr), name);
    sorted_.push_back({h, r});
    set(r, h);
  }
  // After the last add: the records in the order of their keys' hashes.
  void seal() { std::sort(sorted_.begin(), sorted_.end()); }
  void change(const QString&, const QString& after, const QString& name, quint32 r) {
    const quint64 h = hash(otherStem(after), name);
    set(r, h);
    moved_[h].push_back(r);
  }
  // Ascending record numbers whose key may be stem and name; none left out.
  std::vector<quint32> candidates(const QString& stem, const QString& name) const {
    const quint64 h = hash(stem, name);
    std::vector<quint32> out;
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), std::pair<quint64, quint32>{h, 0});
    for (; it != sorted_.end() && it->first == h; ++it)
      if (holds(it->second, h)) out.push_back(it->second);
    if (auto m = moved_.find(h); m != moved_.end()) {
      for (quint32 r : m->second)
        if (holds(r, h)) out.push_back(r);
      std::sort(out.begin(), out.end());
      out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return out;
  }

private:
  static quint64 hash(const QString& stem, const QString& name) {
    const quint64 h = qHash(stem + QChar(0) + name, size_t(0x5eed));
    return h & stemHashMask;
  }
  void set(quint32 r, quint64 h) {
    if (r >= current_.size()) {
      current_.resize(size_t(r) + 1, 0);
      listed_.resize(size_t(r) + 1, false);
    }
    current_[r] = h;
    listed_[r] = true;
  }
  bool holds(quint32 r, quint64 h) const { return r < current_.size() && listed_[r] && current_[r] == h; }

  std::vector<std::pair<quint64, quint32>> sorted_;  // (hash of the key when read, record)
  std::vector<quint64> current_;                     // per record: the hash of its key now
  std::vector<bool> listed_;                         // per record: in the index
  std::unordered_map<quint64, std::vector<quint32>> moved_;  // records by the hash of a key written in the run
};

class ChainCheck {
public:
  ChainCheck(Window* owner, Table& t) : owner_(owner), t_(t) {
    fPersnr_ = t.fieldIndex(QStringLiteral("PERSNR"));
    fAvnr_ = t.fieldIndex(QStringLiteral("AVNR"));
    fName_ = t.fieldIndex(QStringLiteral("NAME"));
    fPlz_ = t.fieldIndex(QStringLiteral("PLZ"));
    fDatum_ = t.fieldIndex(QStringLiteral("DATUM"));
    fJahrG_ = t.fieldIndex(QStringLiteral("JAHR_G"));
    fWh_ = t.fieldIndex(QStringLiteral("WH"));
    fVpjahr_ = t.fieldIndex(QStringLiteral("VPJAHR"));
    fVrecno_ = t.fieldIndex(QStringLiteral("VRECNO"));
    fTindex_ = t.fieldIndex(QStringLiteral("TINDEX"));
    fZu1_ = t.fieldIndex(QStringLiteral("ZU1"));
    fZu2_ = t.fieldIndex(QStringLiteral("ZU2"));
  }

  bool visible() const { return !(t_.deletedFilter() && t_.deleted()); }

  void buildStemIndex() {
    if (stemByWalk) return;
    const quint32 n = t_.recCount();
    stems_.reserve(n);
    for (quint32 r = 1; r <= n; ++r) {
      if (!t_.goTo(r) || !visible()) continue;
      stems_.add(t_.getString(fPersnr_), t_.getString(fName_), r);
    }
    stems_.seal();
  }

  // Gathers the chain of the current record i (searches 1 to 4).
  std::vector<Entry> gather(quint32 i) {
    t_.goTo(i);
    const QString avnr = t_.getString(fAvnr_), tindex = t_.getString(fTindex_), name = t_.getString(fName_),
                  plz = t_.getString(fPlz_), persnr = t_.getString(fPersnr_);
    std::vector<Entry> entries;
    std::unordered_set<quint32> inList;
    auto take = [&] {
      const quint32 r = t_.recNo();
      if (!inList.insert(r).second) return;
      entries.push_back(entry());
      if (r >= visited_.size()) visited_.resize(size_t(r) + 1, false);
      visited_[r] = true;
    };
    auto walk = [&](const QString& order, const QString& key, const std::function<bool()>& cond) {
      if (!t_.setOrder(order) || !t_.seek(key) || !t_.found()) return;
      while (!t_.eof() && cond()) {
        take();
        if (!t_.skip(1)) break;
      }
    };
    if (!isEmptyText(avnr))
      walk(QStringLiteral("INAVNR"), avnr, [&] { return t_.getString(fAvnr_) == avnr; });
    if (!isEmptyText(tindex))
      walk(QStringLiteral("INTIND"), tindex.left(22),
           [&] { return t_.getString(fTindex_).left(22) == tindex.left(22) && t_.getString(fName_) == name; });
    if (!isEmptyText(name) && !isEmptyText(plz))
      walk(QStringLiteral("INNAME"), base::upperText(name),
           [&] { return t_.getString(fName_) == name && t_.getString(fPlz_) == plz; });
    t_.setOrder(QString());
    if (!isEmptyText(persnr)) {
      const QString stem = ownStem(persnr);
      if (stemByWalk) {
        for (bool ok = t_.goTop(); ok && !t_.eof(); ok = t_.skip(1))
          if (t_.recNo() != i && otherStem(t_.getString(fPersnr_)) == stem && t_.getString(fName_) == name) take();
      } else {
        for (quint32 r : stems_.candidates(stem, name)) {
          if (r == i || !t_.goTo(r)) continue;
          if (otherStem(t_.getString(fPersnr_)) == stem && t_.getString(fName_) == name) take();
        }
      }
    }
    return entries;
  }

  // Applies the rules to the sorted chain; answers the protocol text.
  QString check(std::vector<Entry>& c) {
    QString protocol, remembered, base;
    int lastRep = 0;
    const qsizetype n = qsizetype(c.size());
    for (qsizetype k = 1; k < n; ++k) {
      Entry& E = c[size_t(k - 1)];
      Entry& L = c[size_t(k)];
      const QString pos = QString::number(k + 1);
      // R1
      if (E.avnr == L.avnr && !isEmptyText(E.jahrG) && E.jahrG >= L.jahrG)
        line(protocol, QStringLiteral("Reihenfolge des Prüfungszeitraums stimmt nicht. Satz >") + num(L.recno) + QStringLiteral("< >") +
                           L.jahrG + QStringLiteral("< vorheriger Satz >") + num(E.recno) + QStringLiteral("< >") + E.jahrG + u'<');
      // R2
      if (k == 1) {
        t_.goTo(E.recno);
        if (qint64(t_.getNumber(fVrecno_)) != 0 && put(protocol, E.recno, fVrecno_, 0.0)) E.vrecno = 0;
        if (isEmptyText(t_.getString(fPersnr_))) {
          const QString p = QStringLiteral("F") + allTrim(t_.getString(fAvnr_)) + QStringLiteral("_000");
          if (putPersnr(protocol, E.recno, p)) {
            line(protocol, QStringLiteral("Personal-Nummer >") + p + QStringLiteral("< aus AV-Nummer des 1. Satzes ") + num(E.recno) +
                               QStringLiteral(" erstellt."));
            remembered = p;
            E.persnr = p;
          }
        }
        base = t_.getString(fTindex_);
        if (base.count(u'_') < 3 || leadingNumber(base.mid(16, 6)) != E.recno) {
          const QString ti = NEUERZEITINDEX(t_.getDate(fDatum_), E.recno);
          if (put(protocol, E.recno, fTindex_, ti)) {
            base = ti;
            E.tindex = ti;
            line(protocol, QStringLiteral("neuen Zeitindex >") + ti + QStringLiteral("< in Satz >") + num(E.recno) + QStringLiteral("< erstellt."));
          }
        }
      }
      t_.goTo(L.recno);
      // R3
      if (differs(c[0].name, L.name))
        line(protocol, QStringLiteral("Folge > ") + pos + QStringLiteral("< ** Name >") + L.name + QStringLiteral("< in Satz >") + num(L.recno) +
                           QStringLiteral("< ungleich zu Name >") + c[0].name + QStringLiteral(" in Satz >") + num(c[0].recno) + QStringLiteral("< **"));
      // R4
      if (differs(E.avnr, L.avnr))
        line(protocol, QStringLiteral("Folge > ") + pos + QStringLiteral("< ** Wechsel der AV-Nummer Satz >") + num(E.recno) + QStringLiteral("< von >") +
                           E.avnr + QStringLiteral("< zu >") + L.avnr + QStringLiteral("< in Satz >") + num(L.recno) +
                           QStringLiteral("< ** - ** Verweis auf vorherigen Satz >") + QString::number(E.vrecno) + u'<');
      // R5
      const QString wh = t_.getString(fWh_);
      if (!isEmptyText(wh)) {
        const QString second = wh.mid(1, 1);
        const int rep = second.size() == 1 && second[0].isDigit() ? second[0].digitValue() : 0;
        QString text = QStringLiteral("Folge > ") + pos + QStringLiteral("< ** Wiederholung >") + second + u'<';
        if (E.avnr == L.avnr && rep <= lastRep) text += QStringLiteral(" * Fehler in Folge *");
        line(protocol, text);
        lastRep = rep;
      }
      // R6
      const QString lp = t_.getString(fPersnr_);
      if (isEmptyText(lp)) {
        if (!remembered.isEmpty()) {
          const qsizetype u = lastUnderscore(remembered);
          const QString p = u > 0 ? remembered.left(u) + digits(k, 3) : remembered;
          if (putPersnr(protocol, L.recno, p)) {
            remembered = p;
            L.persnr = p;
            line(protocol, QStringLiteral("Folge > ") + pos + QStringLiteral("< Personal-Nummer >") + p + QStringLiteral("< aus dem 1.Satz übernommen."));
          }
        }
      } else {
        const QString P = c[0].persnr;
        const bool pHasUnderscore = P.contains(u'_');
        const qsizetype cutA = pHasUnderscore ? lastUnderscore(P) : P.size();
        const qsizetype cutB = lp.contains(u'_') ? lastUnderscore(lp) : allTrim(lp).size();
        if (P.left(cutA) != lp.left(cutB)) {
          const QString p = P.left(cutA) + (pHasUnderscore ? QString() : QStringLiteral("_")) + digits(k, 3);
          if (putPersnr(protocol, L.recno, p)) {
            remembered = p;
            L.persnr = p;
            line(protocol, QStringLiteral("Folge > ") + pos + QStringLiteral("< Personal-Nummer >") + p + QStringLiteral("< aus dem 1.Satz neu generiert."));
          }
        }
        const QString now = allTrim(t_.getString(fPersnr_));
        if (pHasUnderscore && cutA == cutB && leadingNumber(now.right(3)) != k) putPersnr(protocol, L.recno, P.left(cutA) + digits(k, 3));
      }
      // R7
      if (qint64(t_.getNumber(fVrecno_)) != qint64(E.recno) && put(protocol, L.recno, fVrecno_, double(E.recno))) L.vrecno = E.recno;
      // R8
      if (!base.isEmpty()) {
        const QString ti = base.left(22) + u'_' + digits(k, 2);
        if (ti != t_.getString(fTindex_) && put(protocol, L.recno, fTindex_, ti)) L.tindex = ti;
      }
      // R9
      if (differs(E.avnr, L.avnr) && differs(E.name, L.name)) {
        const QString ti = NEUERZEITINDEX(t_.getDate(fDatum_), L.recno);
        if (put(protocol, L.recno, fTindex_, ti)) {
          base = ti;
          L.tindex = ti;
          line(protocol, QStringLiteral("neuen Zeitindex >") + ti + QStringLiteral("< in Satz >") + num(L.recno) + QStringLiteral("< erstellt."));
        }
        putPersnr(protocol, L.recno, allTrim(t_.getString(fAvnr_)));
        if (put(protocol, L.recno, fVrecno_, 0.0)) L.vrecno = 0;
      }
      // R10
      t_.goTo(E.recno);
      if (!t_.getLogical(fZu1_) && !t_.getLogical(fZu2_)) {
        if (writeLocked(protocol, E.recno, [&] { return t_.putLogical(fZu1_, true) && t_.putLogical(fZu2_, true); })) {
          line(protocol, QStringLiteral("Folge > ") + QString::number(k) + QStringLiteral("< Satz >") + num(E.recno) + QStringLiteral(" hat Folgesatz >") +
                             num(L.recno) + QStringLiteral("< - T1 und T2 wurde gesperrt."));
          INFOBOX(owner_, QStringLiteral("Hinweis"), t_.getString(fName_) + kCrLf + QString::number(n) + kCrLf + kCrLf + QStringLiteral("gesperrt"));
        }
      }
    }
    return protocol;
  }

  // Makes a new time index for record r (the loop's step 2), written to the
  // file and the tags at once: record r belongs to no chain gathered
  // before, so no mend waiting in a batch holds it, and its key is in the
  // tag when its own chain is searched.
  void newTimeIndex(QString& protocol, quint32 r) {
    t_.goTo(r);
    const bool shadowing = t_.shadowWritesActive();
    if (shadowing) t_.suspendShadowWrites();
    direct_ = true;
    put(protocol, r, fTindex_, NEUERZEITINDEX(t_.getDate(fDatum_), r));
    direct_ = false;
    if (shadowing) t_.resumeShadowWrites();
  }

  bool visited(quint32 r) const { return r < visited_.size() && visited_[r]; }
  // The record writes so far (each record may count more than once).
  qint64 writes() const { return writes_; }
  // Whether the tag search by time index with the key beginning of record r
  // could meet a record whose time index was written since the last
  // forgetTouchedKeys (its key in the tag is not the record's yet).
  bool keyTouched(quint32 r) {
    return !keysTouched_.isEmpty() && t_.goTo(r) && keysTouched_.contains(t_.getString(fTindex_).left(22));
  }
  void forgetTouchedKeys() { keysTouched_.clear(); }
  QString avnrOf() const { return t_.getString(fAvnr_); }
  // The current record has neither a name nor a training-contract number.
  bool blank() const { return t_.getString(fName_).trimmed().isEmpty() && t_.getString(fAvnr_).trimmed().isEmpty(); }
  // The current record's time index lacks one of its parts.
  bool lacksTimeIndex() const { return t_.getString(fTindex_).count(u'_') < 3; }

private:
  static QString num(quint32 n) { return QString::number(n); }
  static void line(QString& protocol, const QString& text) { protocol += text + kCrLf; }

  Entry entry() const {
    Entry e;
    e.avnr = allTrim(t_.getString(fAvnr_));
    e.name = allTrim(t_.getString(fName_));
    e.persnr = allTrim(t_.getString(fPersnr_));
    e.jahrG = t_.getString(fJahrG_);
    e.wh = rTrim(t_.getString(fWh_).mid(1, 1));
    e.vpjahr = allTrim(t_.getString(fVpjahr_));
    e.recno = t_.recNo();
    e.vrecno = qint64(t_.getNumber(fVrecno_));
    e.tindex = t_.getString(fTindex_);
    return e;
  }

  // Writes under the record lock; a refused lock leaves the record as it is
  // and the chain's protocol says so. The record stays current.
  bool writeLocked(QString& protocol, quint32 r, const std::function<bool()>& write) {
    t_.goTo(r);
    if (!LOCK(owner_, &t_, QStringLiteral("R"))) {
      line(protocol, QStringLiteral("Satz >") + num(r) + QStringLiteral("< gesperrt, nicht geändert."));
      return false;
    }
    const bool ok = write();
    t_.unlock();
    t_.goTo(r);
    return ok;
  }
  bool put(QString& protocol, quint32 r, int field, const QVariant& value) {
    if (value.typeId() == QMetaType::QString && value.toString().size() > t_.fieldDef(field).length) {
      line(protocol, QStringLiteral("Satz >") + num(r) + QStringLiteral("< Feld ") + t_.fieldDef(field).name + QStringLiteral(": >") +
                         value.toString() + QStringLiteral("< passt nicht in das Feld, nicht geändert."));
      return false;
    }
    // The time index's key beginning before and after the write: the search
    // by time index walks the tag, whose keys follow only when the records
    // are written.
    // A write straight to the file takes its keys to the tags with it.
    const bool followed = field == fTindex_ && !direct_;
    if (followed && t_.goTo(r)) keysTouched_.insert(t_.getString(fTindex_).left(22));
    if (!writeLocked(protocol, r, [&] { return t_.put(field, value); })) return false;
    if (direct_) return true;
    ++writes_;
    if (followed) keysTouched_.insert(t_.getString(fTindex_).left(22));
    return true;
  }
  bool putPersnr(QString& protocol, quint32 r, const QString& value) {
    t_.goTo(r);
    const QString before = t_.getString(fPersnr_);
    if (!put(protocol, r, fPersnr_, value)) return false;
    if (!stemByWalk) stems_.change(before, t_.getString(fPersnr_), t_.getString(fName_), r);
    return true;
  }

  Window* owner_;
  Table& t_;
  int fPersnr_, fAvnr_, fName_, fPlz_, fDatum_, fJahrG_, fWh_, fVpjahr_, fVrecno_, fTindex_, fZu1_, fZu2_;
  std::vector<bool> visited_;  // per record: in a chain gathered before
  StemIndex stems_;
  qint64 writes_ = 0;
  bool direct_ = false;  // the write goes past the shadow, to the file and the tags
  QSet<QString> keysTouched_;  // key beginnings of time indexes written (before and after)
};

// Closes the examinee table object at every way out of a run.
struct CloseDevudazi {
  ~CloseDevudazi() {
    if (G().GODEVUDAZI) {
      G().GODEVUDAZI->close();
      G().GODEVUDAZI.reset();
    }
  }
};

} // namespace

namespace tables {
void setStemSearchByWalk(bool walk) { stemByWalk = walk; }
void setStemHashCollisions(bool collide) { stemHashMask = collide ? quint64(3) : ~quint64(0); }
void setChainsOneAtATime(bool one) { chainsOneAtATime = one; }
} // namespace tables

namespace tables {

void ChainRows::add(quint32 record, const QString& protocol, const QString& list, qint64 count) {
  rows_.push_back(Row{record, count, protocol.toUtf8(), list.toUtf8()});
}

UsualArray ChainRows::toUsual() const {
  UsualArray out;
  out.reserve(size());
  for (qsizetype k = 0; k < size(); ++k) out.append(Usual(UsualArray{Usual(qint64(record(k))), protocol(k), list(k), Usual(count(k))}));
  return out;
}

} // namespace tables

QString NEUERZEITINDEX(const QDate& datum, quint32 recno) {
  const QString date = datum.isValid() ? datum.toString(QStringLiteral("yyyyMMdd")) : QString(8, u' ');
  return date + u'_' + base::now().time().toString(QStringLiteral("HHmmss")) + u'_' + digits(recno, 6) + QStringLiteral("_00");
}

namespace {

// The run: a full one (nRecNo 0) puts its rows into *rows, a single one
// answers its chain entries and closing row.
UsualArray runChains(Window* oOwner, bool lAskLoop, quint32 nRecNo, tables::ChainRows* rows) {
  const bool full = nRecNo == 0;
  if (full)
    INFOBOX(oOwner, QStringLiteral("Hinweis"),
            QStringLiteral("Der jetzt folgende Vorgang kann bei hoher Anzahl von Prüflingen zeitraubend sein.\r\n"
                           "Es findet eine Prüfung, ggf.Korrektur der Satzfolge bei Wiederholern oder Prüflingen mit geänderter AV-Nummer statt.\r\n"
                           "Auch Löschen und wieder einfügen von Prüflingen macht eine Korrektur notwendig."));
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) return {};
  CloseDevudazi closeAtEnd;
  // The check of the whole table re-links and re-orders records by number: it waits while a change left standing names them so.
  if (const QString waits = full ? tables::renumberingWaits(*G().GODEVUDAZI) : QString(); !waits.isEmpty()) {
    INFOBOX(oOwner, QStringLiteral("Hinweis"), waits);
    return {};
  }
  Table& t = *G().GODEVUDAZI;
  for (const char* tag : {"INAVNR", "INNAME", "INTIND"}) {
    const QString name = QString::fromLatin1(tag);
    if (!t.tagNames().contains(name, Qt::CaseInsensitive) &&
        !t.openTag(xbase::findFileNoCase(G().GCDATENPFAD + name + xbase::tagExtension(t.driver())))) {
      FEHLERBOX(oOwner, QStringLiteral("Fehler"),
                QStringLiteral("Die Index-Datei ") + G().GCDATENPFAD + name + xbase::tagExtension(t.driver()) +
                    QStringLiteral(" fehlt oder ist beschädigt.") + kCrLf + QStringLiteral("Bitte indizieren Sie die Datenbanken neu."));
      return {};
    }
  }
  t.setOrder(QString());
  const quint32 count = t.recCount();

  DLGFEEDBACK progress(oOwner);
  progress.CAPTION(QStringLiteral("Prüfung der Wiederholer-Folge"));
  progress.LASTREC(count);
  progress.CANCEL(false);
  progress.show();

  ChainCheck check(oOwner, t);
  check.buildStemIndex();
  UsualArray result;
  QElapsedTimer shown;
  // The chains' records are checked and mended in memory first (the table's
  // shadow writes, which the later chains of a batch read as they stand)
  // and written a batch of chains at a time as one noted change: a program
  // stopped anywhere leaves the batch's records as they were or the note
  // that the next holder of the table applies, never a chain half
  // rewritten. The search by time index walks the tag, whose keys follow
  // only when the records are written: a chain whose search could meet a
  // time index written in the batch waits until the batch is written (a new
  // time index of a single record goes to the file and the tags at once). A batch
  // holds at most 2,048 record writes, far inside a note's bound (every
  // record of its table) and a few megabytes in memory.
  constexpr qint64 kBatchWrites = 2048;
  struct Checked {
    quint32 record;
    QString protocol, list;
    qint64 count;
    bool wrote;
  };
  std::vector<Checked> batch;
  bool shadowing = false;
  qint64 batchFrom = 0;  // the check's writes when the batch began
  const auto takeBatch = [&] {
    if (!shadowing) return;
    shadowing = false;
    const std::map<quint32, QByteArray> mended = t.endShadowWrites();
    check.forgetTouchedKeys();
    QString failed;
    if (!mended.empty()) {
      tables::ChangeNote note(G().GCDATENPFAD, QStringLiteral("DEVUDAZI"), QStringLiteral("Prüfung der Wiederholer-Folge"));
      for (const auto& [r, after] : mended)
        if (t.goTo(r) && !t.eof()) note.change(r, t.recordImage(), after);
      QString why;
      if (!note.isEmpty() && (!note.write(t, &why) || note.apply(t) != tables::ChangeOutcome::Applied))
        failed = QStringLiteral("Die Änderungen dieser Folge konnten nicht geschrieben werden") +
                 (why.isEmpty() ? QString() : QStringLiteral(": ") + why) + kCrLf;
    }
    for (Checked& c : batch) {
      if (c.wrote) c.protocol += failed;
      if (rows) rows->add(c.record, c.protocol, c.list, c.count);
    }
  };
  const quint32 first = full ? 1 : nRecNo, last = full ? count : nRecNo;
  for (quint32 i = first; i <= last; ++i) {
    if (!t.goTo(i) && full) continue;
    if (check.visited(i)) continue;
    QString protocol;
    // A blank record (no name, no training-contract number) is no examinee:
    // it gets no time index and belongs to no chain.
    if (check.blank()) continue;
    if (check.lacksTimeIndex()) check.newTimeIndex(protocol, i);
    if (shadowing && check.keyTouched(i)) takeBatch();
    t.goTo(i);
    // The dialog's text and the window events follow the loop at a pace the eye
    // can read; laying out the text for every record would cost more than the check.
    const bool show = !shown.isValid() || shown.elapsed() >= 50 || i == last;
    if (show) {
      progress.UPDATETEXT(QStringLiteral("AVNummer ") + check.avnrOf(), QString::number(i));
      shown.start();
    }
    std::vector<Entry> chain = check.gather(i);
    const qsizetype n = qsizetype(chain.size());
    bool stop = false;
    QString list;
    if (n >= 2) {
      std::stable_sort(chain.begin(), chain.end(), [](const Entry& a, const Entry& b) { return a.recno < b.recno; });
      if (!shadowing) {
        batch.clear();
        t.beginShadowWrites();
        shadowing = true;
        batchFrom = check.writes();
      }
      const qint64 writesBefore = check.writes();
      protocol += check.check(chain);
      list = chainListText(oOwner, chain);
      batch.push_back({i, protocol, list, n, check.writes() > writesBefore});
      // The single run and the loop that asks after each chain show what
      // was written.
      if (!full || lAskLoop || chainsOneAtATime || check.writes() - batchFrom >= kBatchWrites) {
        takeBatch();
        protocol = batch.back().protocol;
      }
      t.goTo(i);
      stop = lAskLoop && FRAGEBOX(oOwner, QStringLiteral("Abfrage Schleife"),
                                  QStringLiteral("Liste - akt. Satz > ") + QString::number(i) + kCrLf + kCrLf + protocol + kCrLf + list +
                                      kCrLf + kCrLf + QStringLiteral("Möchten Sie die Schleife beenden ?"));
    } else {
      list = chainListText(oOwner, chain);
    }
    if (!full) {
      for (const Entry& e : chain) result.append(e.toUsual());
      result.append(Usual(UsualArray{protocol, list, QString(), QString(), QString(), Usual(0), Usual(0)}));
    }
    if (stop) break;
    if (show) desktop::pumpEvents();
  }
  takeBatch();
  progress.ENDDIALOG();
  return result;
}

} // namespace

UsualArray FOLGENUMMER(Window* oOwner, bool lAskLoop, quint32 nRecNo) {
  if (nRecNo != 0) return runChains(oOwner, lAskLoop, nRecNo, nullptr);
  return tables::checkAllChains(oOwner, lAskLoop).toUsual();
}

tables::ChainRows tables::checkAllChains(Window* oOwner, bool lAskLoop) {
  ChainRows rows;
  runChains(oOwner, lAskLoop, 0, &rows);
  return rows;
}

} // namespace qv
