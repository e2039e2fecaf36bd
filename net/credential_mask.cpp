#include "net/credential_mask.h"

#include <cctype>

std::string HideUrlPasswords(std::string text) {
  for (std::size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at + 3)) {
    const std::size_t begin = at + 3;
    const std::size_t end = text.find_first_of(" \t\r\n'\"?#", begin);
    const std::size_t sign = text.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
    if (sign == std::string::npos || sign < begin) continue;
    const std::size_t colon = text.find(':', begin);
    if (colon == std::string::npos || colon > sign) continue;
    text.replace(colon + 1, sign - colon - 1, "***");
  }
  return text;
}

std::string HideCredentials(const char* data, std::size_t size) {
  std::string out;
  std::size_t start = 0;
  while (start < size) {
    std::size_t end = start;
    while (end < size && data[end] != '\n') ++end;
    std::string line(data + start, end - start);
    std::size_t colon = line.find(':');
    std::string name = colon == std::string::npos ? std::string() : line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "authorization" || name == "proxy-authorization") {
      line = line.substr(0, colon) + ": ***";
    }
    out += HideUrlPasswords(line);
    if (end < size) out += '\n';
    start = end + 1;
  }
  return out;
}
