// Escaping for the statistics query. The source tags come from the
// installer's file name, which anyone can rename: a quotation mark must not
// end a JSON string early, and '#', '&', '%' or '+' must not cut or reshape
// the URL. Everything else, code page 936 bytes included, passes through
// untouched, so ordinary events stay byte-for-byte as they always were.
#pragma once

#include <string>

// A value for inside JSON double quotes: '"' and '\' get a backslash, and
// control bytes (below 0x20) become \b \t \n \f \r or \u00XX. Bytes of
// 0x80 and above are left alone (no UTF-8 checking: they are code page 936),
// and so is the second byte of a code page 936 double-byte character, even
// when it is 0x5C: the endpoint reads the text as code page 936 characters.
// A first byte that starts no character and stands right before a byte
// that gets a backslash becomes '?', so that the backslash is never read as
// its second byte.
std::string EscapeJsonValue(const std::string& value);

// The query part of the URL: space as %20; '%', '#', '&', '+', control
// bytes and DEL percent-encoded; every other byte as it is.
std::string EscapeQueryText(const std::string& text);
