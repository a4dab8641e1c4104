// The journal's form: one text of lines, a head naming the form, the run's
// mark, the folder its names are relative to with its identity, the table
// and the change's name, then one line per record step and per move, each
// name hex-coded with the identities noted for each part of it, and last the
// checksum of all before it. A text of another form, with a wrong checksum,
// a name that is not a plain relative path, or more steps or record bytes
// than the bound of its kind (counted before the steps are read) is no
// journal. The earlier forms are still read: the first noted no identities,
// the first two their record changes whole.
#include "tables/journalparts.h"

#include "tables/digest.h"

#include <charconv>
#include <cstring>

namespace qv::tables {

// The forms, the earliest first: without the identities of the things named
// (1), record changes as whole images (2), record changes by the bytes of
// the fields they touch (3, the one written).
const std::array<QByteArray, 3> kHeads{"QV-AENDERUNG 1", "QV-AENDERUNG 2", "QV-AENDERUNG 3"};

namespace {

const QByteArray kAnchorTag = "ANKER ";
const QByteArray kTableTag = "TABELLE ";
const QByteArray kWhatTag = "VORGANG ";
const QByteArray kRecordTag = "SATZ ";
const QByteArray kAppendTag = "NEU ";
// The tag of a move of each kind, in the order of NotedMove::Kind (the
// earlier form knows no exchange: the last one).
const std::array<QByteArray, 3> kMoveTags{"DATEI ", "ERSETZE ", "TAUSCH "};
const QByteArray kUndoTag = "ZURUECK ";
const QByteArray kSumTag = "PRUEFSUMME ";

QByteArray hexOf(const QString& s) { return s.toUtf8().toHex(); }
QString textOfHex(const QByteArray& h) { return QString::fromUtf8(QByteArray::fromHex(h)); }

// A plain part of a name: not "." or "..", no separator, no control
// character below 32 (the character 127 stands in the task tables' names).
bool plainPart(QStringView part) {
  if (part.isEmpty() || part == u"." || part == u"..") return false;
  return std::ranges::none_of(part, [](QChar c) { return c == u'\\' || c.unicode() < 0x20; });
}
// A path relative to the journal's folder: plain parts joined by "/".
bool relativePath(const QString& p) {
  return !p.isEmpty() && !p.startsWith(u'/') && std::ranges::all_of(QStringView(p).tokenize(u'/'), plainPart);
}

// Appends the integer n in decimal.
QByteArray& putNumber(QByteArray& out, auto n) {
  char t[24];
  return out.append(t, std::to_chars(t, t + sizeof t, n).ptr - t);
}
// The text of a noted identity, appended: "-" nothing stood there, "?" not
// noted (the earlier form), else device and inode and, where there is one,
// the birth time (seconds and nanoseconds), ":" between them.
QByteArray& putIdent(QByteArray& out, const NotedIdent& n) {
  if (n.state != NotedIdent::State::Known) return out += n.state == NotedIdent::State::None ? '-' : '?';
  putNumber(putNumber(out, qulonglong(n.id.dev)) += ':', qulonglong(n.id.ino));
  return n.id.hasBirth ? putNumber(putNumber(out += ':', qlonglong(n.id.birthSec)) += ':', uint(n.id.birthNsec)) : out;
}
bool parseIdent(const QByteArray& t, NotedIdent* n) {
  *n = t == "-" ? NotedIdent::none() : NotedIdent{};
  if (t == "?" || t == "-") return true;
  const QList<QByteArray> p = t.split(':');
  if (p.size() != 2 && p.size() != 4) return false;
  bool a = false, b = false, c = true, d = true;
  n->id.dev = dev_t(p[0].toULongLong(&a));
  n->id.ino = ino_t(p[1].toULongLong(&b));
  n->id.hasBirth = p.size() == 4;
  n->id.birthSec = n->id.hasBirth ? p[2].toLongLong(&c) : 0;
  n->id.birthNsec = n->id.hasBirth ? p[3].toUInt(&d) : 0;
  n->state = NotedIdent::State::Known;
  return a && b && c && d && n->id.valid();
}
// A way, appended: its identities joined by ","; "." for none (a removal's
// new name). A way not noted is written as "?" for each part of its name.
QByteArray& putWay(QByteArray& out, const NotedWay& way, const QString& name) {
  if (name.isEmpty()) return out += '.';
  for (qsizetype i = 0, n = name.count(u'/') + 1; i < n; ++i) putIdent(i ? out += ',' : out, notedAt(way, i));
  return out;
}
bool parseWay(const QByteArray& t, const QString& name, NotedWay* way) {
  way->clear();
  if (name.isEmpty()) return t == ".";
  const QList<QByteArray> parts = t.split(',');
  return parts.size() == name.count(u'/') + 1 &&
         std::ranges::all_of(parts, [&](const QByteArray& p) { return parseIdent(p, &way->emplace_back()); });
}

} // namespace

bool relativeMove(const NotedMove& m) {
  return relativePath(m.from) && (m.to.isEmpty() ? m.kind == NotedMove::Kind::Rename : relativePath(m.to));
}

bool parseText(const QByteArray& bytes, JournalContent* j, QString* why, const Bound& bound) {
  const auto bad = [&] { return failWith(why, S("ihr Inhalt hat nicht die Form, die dieses Programm schreibt")); };
  *j = JournalContent();
  const qsizetype sumAt = bytes.lastIndexOf('\n' + kSumTag);
  if (sumAt < 0 || !bytes.endsWith('\n')) return bad();
  const QByteArray body = bytes.left(sumAt + 1);
  const QByteArray sum = bytes.mid(sumAt + 1 + kSumTag.size()).trimmed();
  if (sha256Hex(body) != sum) return failWith(why, S("ihre Prüfsumme stimmt nicht"));
  // Counted before anything is read into steps: a journal of more steps
  // than its kind can have is refused within a small multiple of its size.
  if (bound.steps >= 0 && body.count('\n') > bound.steps + 8)
    return failWith(why, S("sie hat mehr Schritte, als eine Änderung dieser Art haben kann"));
  const QList<QByteArray> lines = body.chopped(1).split('\n');  // the body ends with its last line's end
  qsizetype i = 1;
  const auto form = lines.isEmpty() ? kHeads.end() : std::ranges::find(kHeads, lines[0]);
  if (form == kHeads.end()) return bad();
  // The first form noted no identities: its ways stay empty (not noted).
  const bool earlier = form == kHeads.begin();
  qint64 decoded = 0;  // the bytes of the records read, within the bound
  const int wayParts = earlier ? 0 : 2;
  const auto moveTagsEnd = kMoveTags.end() - (earlier ? 1 : 0);
  // The run's mark as os::markText writes it (a mark of another form is no mark: the table's line is wanted there).
  if (i < lines.size() && !(j->token = os::tokenOfMark(lines[i])).isEmpty()) ++i;
  if (i < lines.size() && lines[i].startsWith(kAnchorTag)) {
    const QList<QByteArray> p = lines[i++].mid(kAnchorTag.size()).split(' ');
    if (p.size() != 1 + wayParts / 2 || (!earlier && !parseIdent(p[1], &j->anchorId))) return bad();
    j->anchor = textOfHex(p[0]);
  }
  if (i + 1 >= lines.size() || !lines[i].startsWith(kTableTag) || !lines[i + 1].startsWith(kWhatTag)) return bad();
  j->table = QString::fromUtf8(lines[i].mid(kTableTag.size()));
  j->what = textOfHex(lines[i + 1].mid(kWhatTag.size()));
  for (i += 2; i < lines.size(); ++i) {
    const QByteArray& l = lines[i];
    QList<QByteArray> p = l.split(' ');
    // A change noted whole (the earlier forms): its bytes from the record's start.
    if (form != kHeads.end() - 1 && l.startsWith(kRecordTag) && p.size() == 4) p = {p[0], p[1], QByteArray::number(p[2].size() / 2), "0", p[2], p[3]};
    const auto moveTag = std::find_if(kMoveTags.begin(), moveTagsEnd, [&](const QByteArray& tag) { return l.startsWith(tag); });
    bool ok = false;
    if (l.startsWith(kRecordTag) && p.size() == 6) {
      // A change: its number, the record's length, the offset of the bytes
      // it notes and these bytes before and after (the rest of the record
      // zero bytes: untouched).
      const int length = p[2].toInt(&ok), at = ok ? p[3].toInt(&ok) : 0;
      const QByteArray b = QByteArray::fromHex(p[4]), a = QByteArray::fromHex(p[5]);
      ok = ok && p[1].toUInt() != 0 && !b.isEmpty() && a.size() == b.size() && at >= 0 && at + b.size() <= length &&
           (bound.bytes < 0 || (decoded += 2 * length) <= bound.bytes);
      if (!ok) return bad();
      j->records.push_back({p[1].toUInt(), false, QByteArray(length, '\0').replace(at, b.size(), b), QByteArray(length, '\0').replace(at, a.size(), a), {}});
    } else if (l.startsWith(kAppendTag) && p.size() == 4) {
      // A new record: its number, its image and the fields that tell it.
      const NotedRecord r{.recno = p[1].toUInt(&ok), .append = true, .after = QByteArray::fromHex(p[2]),
                          .identity = textOfHex(p[3]).split(u',', Qt::SkipEmptyParts)};
      if (!ok || r.after.isEmpty() || r.identity.isEmpty()) return bad();
      j->records.push_back(r);
    } else if (moveTag != moveTagsEnd && p.size() == 3 + wayParts) {
      NotedMove m{textOfHex(p[1]), textOfHex(p[2]), NotedMove::Kind(moveTag - kMoveTags.begin())};
      if (!relativeMove(m) || (!earlier && (!parseWay(p[3], m.from, &m.fromWay) || !parseWay(p[4], m.to, &m.toWay)))) return bad();
      j->moves.push_back(m);
    } else if (l.startsWith(kUndoTag) && p.size() == 2 + wayParts / 2) {
      NotedMove u{textOfHex(p[1]), QString()};
      if (!relativePath(u.from) || (!earlier && !parseWay(p[2], u.from, &u.fromWay))) return bad();
      j->undo.push_back(u);
    } else {
      return bad();
    }
  }
  return true;
}

QByteArray serializeJournal(const JournalContent& j) {
  QByteArray text = kHeads.back() + '\n';
  // About a journal's size (each line appended where it ends).
  text.reserve(512 + qsizetype(j.records.size()) * 64 + qsizetype(j.moves.size()) * 320);
  if (!j.token.isEmpty()) text += os::markText(j.token);
  if (!j.anchor.isEmpty()) putIdent(text += kAnchorTag % hexOf(j.anchor) % ' ', j.anchorId) += '\n';
  text += kTableTag % j.table.toUpper().toUtf8() % '\n' % kWhatTag % hexOf(j.what) % '\n';
  for (const NotedRecord& r : j.records) {
    if (r.append)
      text += kAppendTag % QByteArray::number(r.recno) % ' ' % r.after.toHex() % ' ' % hexOf(r.identity.join(u',')) % '\n';
    else {
      // The record's length and its bytes from the first to the last not
      // zero before or after (the others untouched), passed a block at a
      // time where it can.
      static constexpr char kZero[64] = {};
      const bool same = r.before.size() == r.after.size();
      const auto zero = [&](qsizetype k, size_t n) { return same && !std::memcmp(r.before.data() + k, kZero, n) && !std::memcmp(r.after.data() + k, kZero, n); };
      qsizetype from = 0, to = r.after.size();
      for (const qsizetype n : {64, 1}) while (to - from >= n && zero(from, size_t(n))) from += n;
      for (const qsizetype n : {64, 1}) while (to - from >= n && zero(to - n, size_t(n))) to -= n;
      text += kRecordTag % QByteArray::number(r.recno) % ' ' % QByteArray::number(r.after.size()) % ' ' % QByteArray::number(from) % ' ' %
              r.before.mid(from, to - from).toHex() % ' ' % r.after.mid(from, to - from).toHex() % '\n';
    }
  }
  for (const NotedMove& m : j.moves)
    putWay(putWay(text += kMoveTags[size_t(m.kind)] % hexOf(m.from) % ' ' % hexOf(m.to) % ' ', m.fromWay, m.from) += ' ', m.toWay, m.to) += '\n';
  for (const NotedMove& u : j.undo) putWay(text += kUndoTag % hexOf(u.from) % ' ', u.fromWay, u.from) += '\n';
  text += kSumTag % sha256Hex(text) % '\n';
  return text;
}

bool parseJournal(const QByteArray& bytes, JournalContent* j, QString* why) { return parseText(bytes, j, why, Bound{}); }

} // namespace qv::tables
