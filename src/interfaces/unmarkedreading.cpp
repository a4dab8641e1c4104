/*
 * Settles the code page for tables whose files do not name one. chooseUnmarkedReading opens each
 * table, adds the vote of every table that has one, and takes the vote's decision when there is
 * one. Only an undecided vote asks the user, with the question from unmarkedReadingQuestion
 * showing the vote's sample read both ways.
 */
#include "interfaces/unmarkedreading.h"

#include "platform/desktop/interaction.h"
#include "settings/strings.h"

#include <QDir>

namespace qv::interfaces {

namespace {
QString S(const char* s) { return QString::fromUtf8(s); }
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

// The sample is decoded both ways, folded to one trimmed line and shown between > and <.
QString unmarkedReadingQuestion(const QString& file, const QByteArray& sample) {
  const auto shown = [&sample](base::CodePage cp) { return oneLineText(base::decode(sample, cp)).trimmed(); };
  return S("Die Datei") + kCrLf + QDir::toNativeSeparators(file) + kCrLf +
         S("nennt ihren Zeichensatz nicht, und ihre Texte lassen sich in beiden Zeichensätzen lesen:") + kCrLf + kCrLf +
         S("DOS (OEM 850):  >") + shown(base::CodePage::Oem850) + S("<") + kCrLf + S("Windows (ANSI 1252):  >") +
         shown(base::CodePage::Ansi1252) + S("<") + kCrLf + kCrLf +
         S("Wählen Sie die Lesart, in der die Namen richtig geschrieben sind:") + kCrLf +
         S("Ja: DOS (OEM 850)   Nein: Windows (ANSI 1252)   Abbrechen: nichts einlesen");
}

bool chooseUnmarkedReading(desktop::Window* owner, const QVector<ReadingTable>& tables,
                           std::optional<base::CodePage>* page) {
  // Reset first, so the page stays empty when nothing is decided.
  page->reset();
  base::CodePageVote vote;
  QString first;
  for (const auto& [path, driver] : tables) {
    xbase::OpenOptions o{driver, false, true, true};
    auto t = xbase::Table::open(path, o, nullptr);
    // A table that cannot be opened is skipped without a box.
    if (!t) continue;
    if (const base::CodePageVote* v = t->unmarkedVote()) {
      vote.add(*v);
      if (first.isEmpty()) first = path;
    }
  }
  // True with an empty page when no table had a vote.
  if (first.isEmpty()) return true;  // nothing to judge
  if (const auto decided = vote.decided()) {
    *page = *decided;
    return true;
  }
  const int answer = desktop::interaction().message(desktop::widgetOf(owner), S("Zeichensatz"),
                                                    unmarkedReadingQuestion(first, vote.sample()),
                                                    desktop::Style::YesNoCancel | desktop::Style::IconQuestion);
  // Yes means OEM 850 and No means ANSI 1252; any other answer, such as cancelling, returns false
  // so nothing is read.
  if (answer == desktop::Yes) *page = base::CodePage::Oem850;
  else if (answer == desktop::No) *page = base::CodePage::Ansi1252;
  else return false;
  return true;
}

} // namespace qv::interfaces
