// The settling of a site's journals: at the start, before the table is
// opened, and before a road writes its own. Every name of the site is read
// (a journal a run still holds under its mark is left alone), proven or
// judged (whose word it is and, for another user's, whether it names its
// things by their identities and what is left of it where this user may not
// remove it), and taken as far as its writer may take it; a journal this user's
// record proves, or one taken whole, is removed through the descriptor it
// was read by. What is nobody's word, junk and what this user cannot read
// are named once and block nothing; only a journal its writer may finish
// where this user may not keeps the table closed. A look (journalToTake)
// judges by the same rule and takes nothing.
#include "tables/journalparts.h"

#include "platform/base/text.h"
#include "settings/messages.h"
#include "tables/changejournal.h"

#include <QDir>

#include <unistd.h>

namespace qv::tables {

QString fewLines(const QString& lines, qsizetype most, const QString& rest) {
  const QStringList all = lines.split(kCrLf, Qt::SkipEmptyParts);
  if (all.size() <= most) return lines;
  return all.first(most).join(kCrLf) + kCrLf + S("… und ") + QString::number(all.size() - most) + rest + kCrLf;
}

bool removeSame(const os::Folder& dir, const QByteArray& leaf, int fd) {
  os::trust::Ident id;
  const bool gone = mayWriteNow() && dir.valid() && os::trust::identOf(fd, id) && dir.remove(leaf, id);
  if (gone) xbase::guardsChanged();  // what it held is free
  return gone;
}

namespace {

// A journal's free text (the change's name) as a box and the protocol show
// it: one line read as written, cut to what a line of a box holds.
QString shownText(const QString& text) {
  constexpr qsizetype kMost = 80;
  const QString line = base::oneLineAsWritten(text).simplified();
  return line.size() > kMost ? line.left(kMost - 1) + QChar(0x2026) : line;
}

// Whether nothing of j's moves is left to take: no move not begun, no noted
// thing of its undo standing (a journal with records cannot tell).
bool nothingLeft(const os::Folder& anchor, const JournalContent& j) {
  return j.records.empty() &&
         std::ranges::none_of(movesAndUndo(j), [&](const NotedMove& m) { return look(anchor, m, false).state == MoveState::Pending; });
}

// The journal under path (one of site's names) in the held folder anchor
// (the folder its names are relative to): read, judged, taken and removed
// through the descriptor opened there. *undone: whether it went back.
ChangeOutcome settleJournal(const os::Folder& anchor, const JournalSite& site, const QString& path, xbase::Table* t,
                            QString* protocol, bool* undone, bool lookOnly) {
  const QByteArray leaf = leafOf(path);
  ReadJournal r;
  readJournal(anchor, path, t, &r);
  if (r.state == ReadJournal::State::None) return ChangeOutcome::None;
  if (r.state == ReadJournal::State::Changed) return ChangeOutcome::Busy;
  // Under a run's own name only a journal whose mark carries the name's
  // token: anything else there is nobody's journal (an empty file is judged
  // as under every name).
  const QByteArray ownName = tokenOfJournalName(site.path, path);
  if (!ownName.isEmpty() && r.state != ReadJournal::State::Empty && r.token != ownName) return ChangeOutcome::None;
  const QString owner = ownerName(r.named.uid);
  // "die Tabelle T" or "der Ordner F" for the boxes, "der Tabelle T" or "im Ordner F" for the protocol line.
  const QString folder = QDir::cleanPath(site.folder);
  const QString shown = site.table.isEmpty() ? S("der Ordner ") + folder : S("die Tabelle ") + site.table;
  const QString ofTable = site.table.isEmpty() ? S("im Ordner ") + folder : S("der Tabelle ") + site.table;
  const QString file = S("Die Datei ") + path + S(" (Eigentümer ") + owner + S(")");
  const QString where = site.table.isEmpty() ? QString() : S(" im Datenpfad");
  // What the boxes ask where only the journal's writer can finish it.
  const QString writerFinishes =
      S("Bitte lassen Sie den Benutzer ") + owner + S(" das Programm starten, damit es die unterbrochene Änderung abschließt");
  // The steps of a colleague's journal as they are taken (see Turn).
  Turn turn;
  bool named = false;  // the journal was named in this run already (reportOnce)
  // "nichts weiter" once a step of it was taken.
  const auto further = [&] { return turn.tookAny ? S("weiter ") : QString(); };
  const auto notFollowed = [&](const QString& why) {
    return file + where + S(" wird nicht ") + further() + S("befolgt: ") + why + S(".") + kCrLf +
           (turn.tookAny ? S("Ihre Schritte davor waren ihrem Eigentümer erlaubt und sind ausgeführt. ") : QString());
  };
  // What this program does not follow and whose writer could not finish it
  // either (junk, a journal asking for more than its writer may do) blocks
  // nothing: named once, never taken (beyond what its writer could take
  // himself), never said to be removed.
  // A step only its writer's own start takes leaves the journal to him.
  QString ending = S("Bitte lassen Sie die Datei vom Administrator prüfen und entfernen.");
  const auto leave = [&](const QString& why) {
    if (named || os::reportOnce(path))
      FEHLERBOX(nullptr, S("Fehler"),
                notFollowed(why) + S("Von ihr wird nichts ") + further() + S("ausgeführt; ") + shown + S(" wird wie vorhanden benutzt. ") +
                    (turn.stop == Turn::Stop::WritersStart ? writerFinishes + u'.' : ending));
    return ChangeOutcome::Left;
  };
  // A journal its writer could still finish where this program may not:
  // a change note holds what it names (journalhold.cpp), the table is used;
  // a swap of the table's own files keeps it closed until he has.
  const auto refuse = [&](const QString& why) {
    if (lookOnly) return ChangeOutcome::Refused;
    if (!site.records || named || os::reportOnce(path))
      FEHLERBOX(nullptr, S("Fehler"),
              notFollowed(why) +
                  (site.records ? S("Was sie nennt, bleibt bis dahin unverändert; ") + shown + S(" wird sonst wie vorhanden benutzt. ")
                   : site.table.isEmpty() ? S("Es wird nichts ") + further() + S("verändert. ")
                                          : S("Die Tabelle ") + site.table + S(" wird nicht geöffnet. ")) +
                  writerFinishes + S(", oder wenden Sie sich an den Administrator."));
    return site.records ? ChangeOutcome::Left : ChangeOutcome::Refused;
  };
  // What this user cannot read (another user's file he keeps to himself)
  // he can neither prove nor judge: named once and passed by.
  if (!r.fd.valid()) return leave(r.why);
  const int fd = r.fd.get();
  // A program still at the change holds its journal under the mark.
  if (!os::besideMarkFree(fd)) return ChangeOutcome::Busy;
  // An empty file under a journal's name is no journal: it blocks nothing.
  // It goes where it is the placeholder of a run of this user's that has
  // ended (a run stopped between taking the name and writing into it, or a
  // file server's reservation of the rename): the one clean-up rule of what
  // his record proves (every road announces or records the name before it
  // makes a reservation there).
  if (r.state == ReadJournal::State::Empty) {
    if (!lookOnly) os::removeOwnLeftover(anchor, leaf);
    return ChangeOutcome::None;
  }
  const Word word = wordOf(r);
  // A change note met without its table (held alone elsewhere) is bounded
  // by that table, not by the bound of a journal without records: one of the
  // journal's form beyond the latter that only its owner could have written
  // is the table's next holder's to judge, as every note with records is.
  if (lookOnly && site.records && !t && r.state == ReadJournal::State::Junk && r.ofForm && (word == Word::Own || word == Word::Writers) &&
      r.opened.size > boundOf(nullptr).bytes)
    return ChangeOutcome::Applied;
  if (r.state != ReadJournal::State::Read) {
    // This user's own journal cut short (a torn write): nothing of it can
    // have been taken, as a journal is taken only once it stands whole.
    if (!r.proven || r.state != ReadJournal::State::Unparsed) return leave(r.why);
    if (lookOnly) return ChangeOutcome::Applied;
    if (!removeSame(anchor, leaf, fd)) return ChangeOutcome::Failed;
    os::forgetOwnWork(r.token);
    return ChangeOutcome::None;
  }
  JournalContent& j = r.content;
  if (j.table.compare(site.table, Qt::CaseInsensitive) != 0)
    return leave(site.table.isEmpty() ? S("sie gehört zu einer Tabelle") : S("sie gehört nicht zur Tabelle ") + site.table);
  // Whether it was written for this folder is told by what the folder is,
  // never by the path it is reached by (a share mounted at another place, a
  // link to it): its identity as the one rule of noted identities judges it
  // (a noted one without the birth time this mount keeps is a guess), the
  // device number being the mount's. A copy is another folder. Only a
  // journal that noted no identity is told by its path.
  const os::trust::Ident here = anchor.ident();
  NotedIdent noted = j.anchorId;
  noted.id.dev = here.dev;
  if (noted.state == NotedIdent::State::Known ? !allows(match(noted, here)) : !j.anchor.isEmpty() && QDir::cleanPath(j.anchor) != folder)
    return leave(S("sie wurde für den Ordner ") + base::oneLineAsWritten(j.anchor) +
                 S(" geschrieben; dieser Ordner ist nicht nachweislich derselbe (etwa eine Kopie)"));
  // The things it names are met through this mount too.
  const auto onThisMount = [&](NotedWay& way) {
    for (NotedIdent& n : way) n.id.dev = n.id.dev == j.anchorId.id.dev ? here.dev : n.id.dev;
  };
  for (auto* moves : {&j.moves, &j.undo}) std::ranges::for_each(*moves, [&](NotedMove& m) { onThisMount(m.fromWay), onThisMount(m.toWay); });
  // Begun under this account elsewhere, or root's (his program's, or a copy
  // he made): never asked to be removed, which would leave half changed what it names.
  if (word == Word::Copied) {
    ending = S("Bitte lassen Sie die Datei vom Administrator prüfen, aber nicht entfernen, solange sie nicht abgeschlossen ist: was sie "
               "nennt, bliebe sonst halb geändert.");
    return leave(S("sie hat die Form des Vermerks einer unterbrochenen Änderung, aber der Vermerk dieses Benutzerkontos an diesem "
                   "Arbeitsplatz (er liegt im Benutzerordner) weist sie nicht als seine aus. Entweder wurde sie ") +
                 (r.opened.uid == ::geteuid() ? S("unter diesem Benutzerkonto an einem anderen Arbeitsplatz begonnen: dann starten Sie das Programm dort")
                                              : S("vom Benutzer ") + owner + S(" mit diesem Programm begonnen: dann lassen Sie ihn das Programm an "
                                                                               "dem Arbeitsplatz starten, an dem sie unterbrochen wurde")) +
                 S(", damit es sie abschließt; bis dahin bleibt, was sie nennt, unverändert. Oder eine Kopie (etwa die Wiederherstellung "
                   "einer Datensicherung) oder ein anderes Programm hat sie hierher gebracht"));
  }
  // A change note is judged on its table: a look without it (held alone
  // elsewhere) leaves the note to the table's next holder.
  if (!j.records.empty() && !t)
    return lookOnly && site.records ? ChangeOutcome::Applied : leave(S("sie schreibt Sätze, wo keine Tabelle ist"));
  if (!r.proven) {
    if (word == Word::NotAlone)
      return leave(S("außer ihrem Eigentümer hätte sie auch ein anderer schreiben können"));
    // A journal that names its things only by name is taken only where this
    // user's record proves it his own: nobody can tell whose thing stands
    // under its names now.
    if (!j.moves.empty() && !identitiesNoted(j))
      return leave(S("sie nennt die Dateien ihrer Schritte nur beim Namen, ohne ihre Identität (eine frühere Form)"));
    // Taken once and not removable here (another user's journal in a sticky
    // folder): named once, then passed by.
    if (!os::trust::mayRemoveEntry(os::trust::User::self(), anchor.fd(), r.named) &&
        (nothingLeft(anchor, j) || (!lookOnly && !(named = os::reportOnce(path)))))
      return ChangeOutcome::Left;
    turn.takeFor(r.opened.uid, anchor, lookOnly);
  } else if (lookOnly) {
    return ChangeOutcome::Applied;
  }
  QString done;
  int passed = 0;
  const ChangeOutcome o = applySteps(t, anchor, j, &done, undone, &passed, turn);
  if (turn.stop > Turn::Stop::Looked) return turn.stop == Turn::Stop::Refused ? refuse(turn.beyond) : leave(turn.beyond);
  if (o != ChangeOutcome::Applied || lookOnly) return o;
  QString last;
  if (r.proven && !*undone && site.atEnd && !site.atEnd(anchor, j, &last)) {
    if (protocol) *protocol += last;
    return ChangeOutcome::Failed;
  }
  // A step not taken on the thing it noted keeps the change from being
  // called finished: the protocol names it. The change's name is the
  // journal's free text: one line, cut short; another user's change names
  // its writer.
  const QString line = S("Die unterbrochene Änderung »") + shownText(j.what) + S("« ") + ofTable +
                       (r.proven ? QString() : S(", begonnen vom Benutzer ") + owner + u',') + S(" wurde ") +
                       (*undone ? S("zurückgenommen.")
                        : passed == 0 ? S("abgeschlossen (") + QString::number(j.records.size()) + S(" Sätze, ") +
                                            QString::number(j.moves.size()) + S(" Dateien).")
                                      : S("nicht in allem ausgeführt; diese Schritte trafen nicht mehr auf die vermerkten Sätze und Dateien:")) +
                       kCrLf + (r.proven ? done : fewLines(done, 5, S(" weitere Schritte ebenso."))) + last;
  if (!removeSame(anchor, leaf, fd)) {
    if (xbase::detail::writesStoppedForTests() || r.proven) return ChangeOutcome::Failed;
    // Done, but the journal of another user stays (this user may not remove
    // it): never said to be gone, and named once.
    if (protocol) *protocol += line + file + S(" kann dieses Programm nicht entfernen; lassen Sie sie vom Administrator entfernen.") + kCrLf;
    return ChangeOutcome::Left;
  }
  if (r.proven) os::forgetOwnWork(r.token);
  if (protocol) *protocol += line;
  return ChangeOutcome::Applied;
}

// Every journal of site (under each of its names), settled in the order of
// the names: the worst outcome counts (a journal only its writer may finish
// keeps the table closed whatever else stands).
ChangeOutcome settleEvery(const JournalSite& site, xbase::Table* t, QString* protocol, bool* undone, bool lookOnly) {
  if (undone) *undone = false;
  // None, Applied, Busy, Refused, Left, Failed: from the least to the worst.
  const auto rank = [](ChangeOutcome o) { return std::array<int, 6>{0, 2, 3, 5, 1, 4}[size_t(o)]; };
  // The folder the names are relative to, held from here on: every journal
  // of the site is opened in it and every step walks from it.
  [[maybe_unused]] static const bool held = (holdStandingChanges(), true);
  const os::Folder anchor = os::Folder::open(site.folder);
  if (!anchor.valid()) return os::lastErrorCode() == os::errorCodeFromErrno(ENOENT) ? ChangeOutcome::None : ChangeOutcome::Failed;
  const std::optional<QStringList> names = siteNames(anchor, site.path);
  if (!names) {
    // Nothing is taken before every journal of the site can be told.
    if (!lookOnly)
      FEHLERBOX(nullptr, S("Fehler"),
                S("Der Ordner ") + QDir::cleanPath(site.folder) + S(" kann nicht gelesen werden (") +
                    os::platformErrorText(os::lastErrorCode()) + S("); ob in ihm eine unterbrochene Änderung vermerkt ist, "
                                                                  "lässt sich nicht feststellen. Bitte wenden Sie sich an den Administrator."));
    return ChangeOutcome::Failed;
  }
  ChangeOutcome worst = ChangeOutcome::None;
  for (const QString& name : *names) {
    bool back = false;
    const ChangeOutcome o = settleJournal(anchor, site, name, t, protocol, &back, lookOnly);
    if (back && undone) *undone = true;
    if (rank(o) > rank(worst)) worst = o;
  }
  return worst;
}

} // namespace

ChangeOutcome recoverJournal(const JournalSite& site, xbase::Table* t, QString* protocol, bool* undone) {
  return settleEvery(site, t, protocol, undone, false);
}

bool journalToTake(const JournalSite& site, xbase::Table* t) {
  const ChangeOutcome o = settleEvery(site, t, nullptr, nullptr, true);
  return o != ChangeOutcome::None && o != ChangeOutcome::Left;
}

} // namespace qv::tables
