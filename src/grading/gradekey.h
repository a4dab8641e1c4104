#pragma once
// The grade key: the title and the two rows of six cells (grade names with
// "von-bis", point ranges) printed under a result list. Grading hands the
// texts over; the list prints place them (printing/notentabelle.h).
#include <QString>
#include <QStringList>

namespace qv::grading {

struct GradeKey {
  QString title;
  QStringList names;   // six cells, grade 6 to grade 1
  QStringList ranges;  // six cells, the point ranges of the grades
};

GradeKey gradeKey();

} // namespace qv::grading
