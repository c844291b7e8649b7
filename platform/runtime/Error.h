#pragma once

#include <QString>

#include <exception>

namespace plat {

// A numbered error as the components raise it: the caller's error handler sees the number,
// the description and the component or procedure it came from.
class Error : public std::exception {
public:
  Error(int number, QString description, QString source = {})
      : m_number(number), m_description(std::move(description)), m_source(std::move(source)),
        m_what(m_description.toUtf8()) {}

  int number() const noexcept { return m_number; }
  const QString &description() const noexcept { return m_description; }
  const QString &source() const noexcept { return m_source; }
  const char *what() const noexcept override { return m_what.constData(); }

private:
  int m_number;
  QString m_description;
  QString m_source;
  QByteArray m_what;
};

} // namespace plat
