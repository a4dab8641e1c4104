/*
 * Builds the fixed grade key printed under result lists: six grade names, from grade 6 up to grade
 * 1, and their point ranges.
 */
#include "grading/gradekey.h"

namespace qv::grading {

GradeKey gradeKey() {
  auto sp = [](int n) { return QString(n, u' '); };
  GradeKey key;
  key.title = QStringLiteral("Punkte-Notenschlüssel");
  key.names = {"ungenügend (6)" + sp(7) + "von-bis", "mangelhaft (5)" + sp(7) + "von-bis",
               "ausreichend (4)" + sp(6) + "von-bis", "befriedigend (3)" + sp(5) + "von-bis",
               sp(11) + "gut (2)" + sp(12) + "von-bis", sp(8) + "sehr gut (1)" + sp(10) + "von-bis"};
  // Each range ends just below the next limit.
  key.ranges = {"0 - 29,99", "30 - 49,99", "50 - 66,99", "67 - 80,99", "81 - 91,99", "92 - 100"};
  return key;
}

} // namespace qv::grading
