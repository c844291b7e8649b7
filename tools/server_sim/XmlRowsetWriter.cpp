#include "tools/server_sim/XmlRowsetWriter.h"

#include <QDateTime>
#include <QXmlStreamWriter>

namespace sim {

namespace {

enum class ColumnType { Text, Integer, Float, Boolean, DateTime, Bytes };

ColumnType typeOf(const QString &declared) {
  const QString t = declared.toUpper();
  if (t.contains(QLatin1String("BIT")) || t.contains(QLatin1String("BOOL")) ||
      t.contains(QLatin1String("YESNO")))
    return ColumnType::Boolean;
  if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
    return ColumnType::DateTime;
  if (t.contains(QLatin1String("INT")) || t.contains(QLatin1String("LONG")) ||
      t.contains(QLatin1String("COUNTER")))
    return ColumnType::Integer;
  if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
      t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("NUM")) ||
      t.contains(QLatin1String("CURRENCY")))
    return ColumnType::Float;
  if (t.contains(QLatin1String("BLOB")) || t.contains(QLatin1String("BINARY")))
    return ColumnType::Bytes;
  return ColumnType::Text;
}

QString attributeValue(ColumnType type, const QVariant &value) {
  switch (type) {
  case ColumnType::Boolean:
    return value.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False");
  case ColumnType::DateTime: {
    const QDateTime dt =
        QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : value.toString();
  }
  case ColumnType::Bytes:
    return QString::fromLatin1(value.toByteArray().toBase64());
  default:
    return value.toString();
  }
}

} // namespace

QByteArray XmlRowsetWriter::write(const ServerDatabase::Rowset &rows) {
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.writeStartElement(QStringLiteral("xml"));
  xml.writeNamespace(QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882"),
                     QStringLiteral("s"));
  xml.writeNamespace(QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882"),
                     QStringLiteral("dt"));
  xml.writeNamespace(QStringLiteral("urn:schemas-microsoft-com:rowset"), QStringLiteral("rs"));
  xml.writeNamespace(QStringLiteral("#RowsetSchema"), QStringLiteral("z"));
  const QString s = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
  const QString dt = QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
  const QString rs = QStringLiteral("urn:schemas-microsoft-com:rowset");
  const QString z = QStringLiteral("#RowsetSchema");

  QList<ColumnType> types;
  xml.writeStartElement(s, QStringLiteral("Schema"));
  xml.writeAttribute(QStringLiteral("id"), QStringLiteral("RowsetSchema"));
  xml.writeStartElement(s, QStringLiteral("ElementType"));
  xml.writeAttribute(QStringLiteral("name"), QStringLiteral("row"));
  xml.writeAttribute(QStringLiteral("content"), QStringLiteral("eltOnly"));
  for (int c = 0; c < rows.columns.size(); ++c) {
    const ColumnType type = typeOf(rows.declaredTypes.value(c));
    types.append(type);
    xml.writeStartElement(s, QStringLiteral("AttributeType"));
    xml.writeAttribute(QStringLiteral("name"), rows.columns.at(c));
    xml.writeAttribute(rs, QStringLiteral("number"), QString::number(c + 1));
    xml.writeAttribute(rs, QStringLiteral("nullable"), QStringLiteral("true"));
    xml.writeAttribute(rs, QStringLiteral("writeunknown"), QStringLiteral("true"));
    xml.writeStartElement(s, QStringLiteral("datatype"));
    switch (type) {
    case ColumnType::Boolean:
      xml.writeAttribute(dt, QStringLiteral("type"), QStringLiteral("boolean"));
      xml.writeAttribute(dt, QStringLiteral("maxLength"), QStringLiteral("2"));
      break;
    case ColumnType::DateTime:
      xml.writeAttribute(dt, QStringLiteral("type"), QStringLiteral("dateTime"));
      xml.writeAttribute(rs, QStringLiteral("dbtype"), QStringLiteral("variantdate"));
      xml.writeAttribute(dt, QStringLiteral("maxLength"), QStringLiteral("16"));
      break;
    case ColumnType::Integer:
      xml.writeAttribute(dt, QStringLiteral("type"), QStringLiteral("int"));
      xml.writeAttribute(dt, QStringLiteral("maxLength"), QStringLiteral("4"));
      break;
    case ColumnType::Float:
      xml.writeAttribute(dt, QStringLiteral("type"), QStringLiteral("float"));
      xml.writeAttribute(dt, QStringLiteral("maxLength"), QStringLiteral("8"));
      break;
    case ColumnType::Bytes:
      xml.writeAttribute(dt, QStringLiteral("type"), QStringLiteral("bin.base64"));
      break;
    case ColumnType::Text:
      xml.writeAttribute(dt, QStringLiteral("type"), QStringLiteral("string"));
      xml.writeAttribute(dt, QStringLiteral("maxLength"), QStringLiteral("255"));
      break;
    }
    xml.writeEndElement(); // datatype
    xml.writeEndElement(); // AttributeType
  }
  xml.writeEmptyElement(s, QStringLiteral("extends"));
  xml.writeAttribute(QStringLiteral("type"), QStringLiteral("rs:rowbase"));
  xml.writeEndElement(); // ElementType
  xml.writeEndElement(); // Schema

  xml.writeStartElement(rs, QStringLiteral("data"));
  for (const QVariantList &row : rows.rows) {
    xml.writeCharacters(QStringLiteral("\n"));
    xml.writeEmptyElement(z, QStringLiteral("row"));
    for (int c = 0; c < rows.columns.size(); ++c) {
      const QVariant &value = row.value(c);
      if (!value.isValid() || value.isNull())
        continue;
      xml.writeAttribute(rows.columns.at(c), attributeValue(types.at(c), value));
    }
  }
  xml.writeCharacters(QStringLiteral("\n"));
  xml.writeEndElement(); // rs:data
  xml.writeEndElement(); // xml
  out.append('\n');
  return out;
}

} // namespace sim
