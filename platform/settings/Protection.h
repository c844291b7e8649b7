#pragma once

#include <QString>

#include <optional>

namespace plat::settings {

// Per-user protection of stored secrets (saved passwords): AES-256-GCM with a random key that
// only this user can read, kept in "$XDG_CONFIG_HOME/selvane/protection.key" (mode 0600, made on
// first use in a 0700 folder). A protected text reads "PROT1:" followed by the base64 of
// nonce, cipher text and tag.

// The protected form of the text; std::nullopt when the key cannot be read or made.
std::optional<QString> protectText(const QString &plainText);

// The text again; std::nullopt when the text is not in the protected form, is damaged or
// truncated, or was protected with another key (another user, another machine).
std::optional<QString> unprotectText(const QString &protectedText);

// True when the text carries the mark of the protected form (it may still fail to unprotect).
bool looksProtected(const QString &text);

// The key file's path, for the documentation and the tests.
QString protectionKeyPath();

} // namespace plat::settings
