#include "install/package/release_manifest.h"

#include <vector>

namespace {

// The signed prefix with its terminating NUL.
constexpr char kSignedPrefix[] = "installer-release-manifest-v1";
constexpr std::size_t kSignedPrefixSize = sizeof(kSignedPrefix);

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::vector<std::string> VersionParts(const std::string& version) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = version.find('.', start);
    parts.push_back(version.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

// Compares two decimal numbers of any length: without leading zeros, the
// longer is the larger, and equal lengths compare as text.
int CompareNumbers(std::string a, std::string b) {
  auto strip = [](std::string& n) {
    const std::size_t first = n.find_first_not_of('0');
    n = first == std::string::npos ? std::string() : n.substr(first);
  };
  strip(a);
  strip(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

bool IsLowerHex(const std::string& text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian
// calendar (month 1..12).
// Years from 1970 on only, so no division meets a negative number.
std::int64_t DaysFromEpoch(std::int64_t year, std::int64_t month, std::int64_t day) {
  if (month <= 2) --year;
  const std::int64_t era = year / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

bool IsLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

std::optional<std::int64_t> ParseUtcMoment(const std::string& text) {
  // YYYY-MM-DDTHH:MM:SSZ
  static const char kForm[] = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != sizeof(kForm) - 1) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kForm[i] == 'd' ? !digit : text[i] != kForm[i]) return std::nullopt;
  }
  auto number = [&text](std::size_t at, std::size_t length) {
    return std::stoi(text.substr(at, length));
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1970 || month < 1 || month > 12 || day < 1) return std::nullopt;
  if (day > kMonthDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return DaysFromEpoch(year, month, day) * 86400 +
         hour * 3600 + minute * 60 + second;
}

bool IsReleaseVersion(const std::string& version) {
  for (const std::string& part : VersionParts(version)) {
    if (!AllDigits(part)) return false;
  }
  return true;
}

int CompareReleaseVersions(const std::string& a, const std::string& b) {
  const std::vector<std::string> left = VersionParts(a), right = VersionParts(b);
  for (std::size_t i = 0; i < left.size() || i < right.size(); ++i) {
    const int order = CompareNumbers(i < left.size() ? left[i] : "0", i < right.size() ? right[i] : "0");
    if (order != 0) return order;
  }
  return 0;
}

std::optional<ReleaseManifest> ParseReleaseManifest(const std::string& text) {
  ReleaseManifest manifest;
  bool product = false, version = false, size = false, sha512 = false, platform = false,
       expires = false, entries = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) return std::nullopt;
    const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    bool* seen = key == "product" ? &product
                 : key == "version" ? &version
                 : key == "size"    ? &size
                 : key == "sha512"  ? &sha512
                 : key == "platform" ? &platform
                 : key == "expires" ? &expires
                 : key == "entries" ? &entries
                                    : nullptr;
    if (!seen) continue;  // a later publisher's key
    if (*seen) return std::nullopt;
    *seen = true;
    if (key == "product") {
      if (value.empty()) return std::nullopt;
      manifest.product = value;
    } else if (key == "version") {
      if (!IsReleaseVersion(value)) return std::nullopt;
      manifest.version = value;
    } else if (key == "size") {
      // At most 19 digits: every such number fits in 64 bits.
      if (!AllDigits(value) || value.size() > 19) return std::nullopt;
      manifest.size = std::stoull(value);
    } else if (key == "platform") {
      if (value.empty()) return std::nullopt;
      manifest.platform = value;
    } else if (key == "entries") {
      const std::size_t blank = value.find(' ');
      if (blank == std::string::npos) return std::nullopt;
      const std::string digest = value.substr(0, blank), length = value.substr(blank + 1);
      if (!IsLowerHex(digest, 128) || !AllDigits(length) || length.size() > 19) return std::nullopt;
      manifest.entriesSha512 = digest;
      manifest.entriesSize = std::stoull(length);
    } else if (key == "expires") {
      const std::optional<std::int64_t> moment = ParseUtcMoment(value);
      if (!moment) return std::nullopt;
      manifest.expires = value;
      manifest.expiresAt = *moment;
    } else {
      if (!IsLowerHex(value, 128)) return std::nullopt;
      manifest.sha512 = value;
    }
  }
  if (!product || !version || !size || !sha512) return std::nullopt;
  return manifest;
}

std::string ReleaseSignedMessage(const std::string& manifest) {
  return std::string(kSignedPrefix, kSignedPrefixSize) + manifest;
}

ManifestCheck CheckReleaseManifest(const std::string& manifest, const std::string& signature,
                                   const PackagePublicKey& key, const ReleaseScope& scope,
                                   ReleaseManifest* out) {
  switch (CheckSignature(ReleaseSignedMessage(manifest), signature, key)) {
    case SignatureCheck::kValid:
      break;
    case SignatureCheck::kMalformed:
      return ManifestCheck::kMalformedSignature;
    case SignatureCheck::kMismatch:
      return ManifestCheck::kBadSignature;
  }
  std::optional<ReleaseManifest> parsed = ParseReleaseManifest(manifest);
  if (!parsed) return ManifestCheck::kMalformed;
  ManifestCheck check = ManifestCheck::kValid;
  if (parsed->product != scope.productId) {
    check = ManifestCheck::kOtherProduct;
  } else if (parsed->platform.empty()) {
    check = ManifestCheck::kNoPlatform;
  } else if (parsed->platform != scope.platform) {
    check = ManifestCheck::kOtherPlatform;
  } else if (!parsed->expires.empty() && scope.now > parsed->expiresAt) {
    check = ManifestCheck::kStale;
  }
  if (out) *out = std::move(*parsed);
  return check;
}

const char* ManifestCheckName(ManifestCheck check) {
  switch (check) {
    case ManifestCheck::kValid: return "valid";
    case ManifestCheck::kMalformedSignature: return "malformed signature";
    case ManifestCheck::kBadSignature: return "bad signature";
    case ManifestCheck::kMalformed: return "malformed";
    case ManifestCheck::kOtherProduct: return "other product";
    case ManifestCheck::kNoPlatform: return "no platform";
    case ManifestCheck::kOtherPlatform: return "other platform";
    case ManifestCheck::kStale: return "stale";
  }
  return "unknown";
}

std::string DigestHex(const std::string& raw) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : raw) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

bool PackageMatchesManifest(const ReleaseManifest& manifest, std::int64_t length,
                            const std::string& sha512) {
  return length >= 0 && static_cast<std::uint64_t>(length) == manifest.size &&
         sha512.size() == 64 && DigestHex(sha512) == manifest.sha512;
}
