#pragma once

#include "tools/server_sim/ServerDatabase.h"

#include <QByteArray>

namespace sim {

// Writes a rowset in the XML persistence form of record sets: the root element "xml" with the
// schema as its first child and "rs:data" as its second, one "z:row" element per row with the
// columns as attributes (a Null column has no attribute).
class XmlRowsetWriter {
public:
  static QByteArray write(const ServerDatabase::Rowset &rows);
};

} // namespace sim
