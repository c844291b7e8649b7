#pragma once

// File helpers of the greeting dialogs: open an existing file, its size, whether it exists,
// splitting a path.

#include <QString>

#include <cstdint>

namespace tlx {

inline constexpr int kInvalidHandleValue = -1;
enum FileAccess : int { kGenericRead = 1, kGenericWrite = 2 };

// Opens an existing file, shared, with the given access; kInvalidHandleValue on failure.
// The caller closes the handle with CloseFileHandle.
int OpenFileHandle(const QString &strPath, int intAccess);
void CloseFileHandle(int hFile);
// Size in bytes (low 32 bits); 0 when the file cannot be opened.
std::uint32_t GetFileLength(const QString &strPath);
// True for a plain file that is not hidden; wildcards in the name match any such file.
bool FileExists(const QString &strPath);
// Folder (without the last separator), base name and extension of a path. Without a separator
// folder and base name keep what they held. "\" and "/" both separate.
void SplitPath(const QString &strPath, QString &strFolder, QString &strBaseName,
               QString &strExtension);

} // namespace tlx
