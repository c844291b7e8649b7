#pragma once

// After a test program's tests, every file the run left below its private root (XDG folders,
// home, temporary folders and the tests' work folders that stand in for the programs' folders)
// is read for the passwords the tests use. A password found in clear fails the run.

#include <QList>
#include <QString>
#include <QStringList>

namespace suite::test {

// Adds a password a test types or stores, beyond the ones every test knows (testSecrets()).
void registerSecret(const QString &password);
// The shared list and every registered password.
QStringList testSecrets();

struct SecretFinding {
  QString file; // relative to the scanned root
  QString secret;
  QString form; // "UTF-8", "UTF-16LE", "Latin-1", "Windows-1252"
};

// Every secret found in clear in a file below root, exemptions left out (see SecretScan.cpp).
QList<SecretFinding> findSecrets(const QString &root, const QStringList &secrets);

// Scans privateRoot() for testSecrets(), writes each finding on stderr; false when any.
bool scanRunForSecrets();

} // namespace suite::test
