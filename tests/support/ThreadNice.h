// The nice value of every thread of this process, by thread id, as /proc shows it to
// any onlooker (ps, top): field 19 of each /proc/self/task/<tid>/stat.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <map>

inline std::map<int, int> ThreadNiceValues() {
  std::map<int, int> nice;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
    if (!stat.open(QIODevice::ReadOnly)) continue;  // the thread has ended
    const QByteArray text = stat.readAll();
    // The name in parentheses may hold spaces and parentheses: fields 3 on follow the
    // last ")".
    const int close = text.lastIndexOf(')');
    if (close < 0) continue;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() > 16) nice[tid.toInt()] = fields[16].toInt();
  }
  return nice;
}
