#pragma once
#include "platform/services/Error.h"
#include "platform/services/Exception.h"
#include "platform/services/Location.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// Text helpers that the rest of the system calls on a text: GUIDs, Base64,
// MIME types, URL escaping, path joining and a few formatting helpers.
// Operations on a text are members of a wrapper made from that text
// (NSStringExtension(name).MIMEType()); the others are static.
class NSStringExtension {
public:
    explicit NSStringExtension(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }

    // A new random UUID: 36 characters, upper-case hexadecimal, 8-4-4-4-12.
    static std::string stringWithGUUID();

    // Base64 (RFC 4648 alphabet, "=" padding) of the text's bytes, with CR LF
    // after every 64 characters when more characters follow.
    std::string base64EncodedString() const;
    static std::string base64EncodedStringOfBytes(const std::string& bytes);
    // The text whose bytes the Base64 text holds. Characters outside the
    // alphabet (line breaks, blanks, "=") are read past. Absent when the bytes
    // are no UTF-8.
    static std::optional<std::string> stringWithBase64String(const std::string& base64);
    // The decoded bytes, whatever they are.
    static std::string bytesWithBase64String(const std::string& base64);

    // The MIME type that the platform's type table gives for the text's path
    // extension (the text is a file name or path), else the default.
    std::string MIMETypeWithDefaultMIMEType(const std::string& defaultType) const;
    // The MIME type that the platform's type table gives for the text's path
    // extension; absent when the table has none (or there is no extension).
    std::optional<std::string> MIMETypeForExtension() const;
    // The extension table's type for the text's path extension.
    std::optional<std::string> MIMEType() const;
    // The extension table's type for an extension (any case); the empty
    // extension gives "application/octet-stream"; absent when not listed.
    static std::optional<std::string> MIMETypeForExtension(const std::string& extension);
    // The extension table: lower-case extension -> MIME type.
    static const std::map<std::string, std::string>& MIMEDict();

    // 32 lower-case hexadecimal digits of the MD5 digest of the text's bytes.
    std::string md5String() const;

    // Percent-escapes every byte except letters, digits and "-._~"; the blank
    // becomes "+".
    std::string stringByEscapingForURLQuery() const;
    // "+" becomes a blank, then percent escapes are decoded; absent for an
    // invalid escape or a result that is no UTF-8.
    std::optional<std::string> stringByUnescapingFromURLQuery() const;
    // Percent-escapes every byte except letters, digits and "-._~" (the blank
    // becomes "%20").
    std::string URLEncodedString() const;
    // The same, but "%" is kept as it is.
    std::string URLEncodedParameterString() const;
    // Percent escapes decoded; absent for an invalid escape or no UTF-8.
    std::optional<std::string> URLDecodedString() const;

    // The text, "/" and the component; the "/" only when the text does not
    // end with one and the component does not begin with one.
    std::string stringByAppendingSMBPathComponent(const std::string& component) const;
    // The text without any of the given characters (Unicode characters).
    std::string stringByRemovingCharactersInString(const std::string& characters) const;

    static bool isEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }
    static std::string convertNilString(const std::optional<std::string>& text) { return text.value_or(""); }
    static std::string convertNilStringToDefault(const std::optional<std::string>& text, const std::string& fallback) {
        return text.value_or(fallback);
    }
    // "%0.2f˚ %0.2f˚" of latitude and longitude.
    static std::string stringWithLatitudeLongitude(double latitude, double longitude);
    static std::string stringWithLocation(const platform::Location& location);
    // Multi-line reports of a failure and of an error, for logs; an absent
    // part shows as "(null)", lists and dictionaries in their usual
    // parenthesised and braced descriptions.
    static std::string stringWithException(const platform::Exception& exception);
    static std::string stringWithError(const platform::Error& error);
    // The Documents folder followed by the components.
    static std::string pathWithComponentsRelativeToDocumentsDirectory(const std::vector<std::string>& components);

private:
    std::string text_;
};
