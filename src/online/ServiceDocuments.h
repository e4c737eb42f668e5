#pragma once

#include <QString>

// The request documents and the form data of the update service, prepared from their settings:
// each setting is lowered first, so placeholders are found only in small letters, and the values
// put in keep their letters.
namespace ServiceDocuments {

// A value as it may stand in a document: "%", "&" and "+" percent-encoded, so that a value can
// neither add nor change a parameter; every other character as it is (the transport encodes what
// may not stand in an address).
QString encodeValue(const QString& value);

// The list document: "%availableinterfaces%" replaced by the interface identifiers (their double
// quotes removed), then "%updstate%" by the update state.
QString listDocument(const QString& setting, const QString& availableInterfaces, const QString& updState);
// The pack document with "%updid%" still in it.
QString packTemplate(const QString& setting, const QString& availableInterfaces);
// The pack document of one update.
QString packDocument(const QString& packTemplate, qint32 id);
// The form data: "%lng%" replaced by the language number.
QString formData(const QString& setting, qint16 language);

} // namespace ServiceDocuments
