/*
 * Finds skin files, global resources and images for the windows. Paths are normalised before they
 * reach the file source, and decoded images are cached under the normalised key. A source has to
 * be set before Startup can read anything. Changing or closing it empties the image cache, because
 * the entries, remembered misses included, describe the old source.
 */
#include "toolkit/core/toolkit.h"

#include "sys/text.h"
#include "toolkit/core/skin_package.h"
#include "toolkit/core/skin_path.h"
#include "toolkit/core/skin_xml.h"

namespace tk {

Toolkit::Toolkit(const ToolkitServices& services)
    : services_(services), metrics_(services.measurer) {}

Toolkit::~Toolkit() = default;

bool Toolkit::OpenPackageFromMemory(const void* data, std::size_t size,
                                    const std::string& password) {
  files_ = SkinPackage::OpenFromMemory(data, size, password);
  // Cleared even when opening fails, since the previous source is already gone. Images still held
  // by callers live on through their shared pointers.
  images_.clear();
  return files_ != nullptr;
}

void Toolkit::SetFileSource(std::unique_ptr<SkinFileSource> source) {
  files_ = std::move(source);
  images_.clear();
}

void Toolkit::ClosePackage() {
  files_.reset();
  images_.clear();
}

namespace {

// "key=value" lines; blank lines, comments and section headers skipped.
void ReadStringTable(const std::string& bytes, std::map<std::wstring, std::wstring>& out) {
  std::wstring text = Utf8ToWide(bytes);
  // The byte-order mark is three bytes in UTF-8 but a single character here.
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(L'\n', pos);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (line.empty() || line[0] == L';' || line[0] == L'#' || line[0] == L'[') continue;
    size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) continue;
    // The split is at the first '=', so "a=b=c" stores "b=c" under "a". Blanks are kept, and a
    // repeated key takes the later value.
    out[line.substr(0, eq)] = line.substr(eq + 1);
  }
}

}  // namespace

bool Toolkit::Startup(const std::wstring& resourcePath, const std::wstring& theme,
                      const std::wstring& language) {
  // An empty path stays empty, as adding a separator would make the root look absolute. "res" with
  // theme "blue" gives "res\blue\".
  std::wstring root = resourcePath.empty() ? std::wstring() : WithTrailingSeparator(resourcePath);
  resourceRoot_ = WithTrailingSeparator(root + theme);

  bool ok = false;
  if (auto global = ReadSkinFile(resourceRoot_ + L"global.xml")) {
    if (auto xml = ParseSkinXml(*global)) {
      resources_.Load(*xml, services_.settings.systemFontFace);
      ok = true;
    }
  }
  // The language table is optional; without it there are simply no strings.
  if (auto strings = ReadSkinFile(language + L"\\gdstrings.ini"))
    ReadStringTable(*strings, resources_.Strings());
  return ok;
}

void Toolkit::Shutdown() { ClosePackage(); }

std::optional<std::string> Toolkit::ReadSkinFile(const std::wstring& path) const {
  if (!files_) return std::nullopt;
  return files_->ReadFile(NormalizePackagePath(WideToUtf8(path)));
}

std::shared_ptr<const DecodedImage> Toolkit::LoadImage(const std::wstring& path, int scale) {
  const std::string key = NormalizePackagePath(WideToUtf8(path));
  if (scale >= 2) {
    const std::size_t dot = key.rfind('.');
    const std::size_t slash = key.rfind('/');
    // The dot must come after the last slash, or a dot in a folder name would pass for an
    // extension: "a.b/c" has none and loads at scale 1.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
      if (auto image = LoadExact(key.substr(0, dot) + "@2x" + key.substr(dot), 2)) return image;
    }
  }
  return LoadExact(key, 1);
}

// Null stands alike for no decoder, no source, a missing file and a failed decode. That answer is
// cached too, and stays until the source changes.
std::shared_ptr<const DecodedImage> Toolkit::LoadExact(const std::string& key, int scale) {
  auto it = images_.find(key);
  if (it != images_.end()) return it->second;
  std::shared_ptr<DecodedImage> image;
  if (services_.decoder) {
    if (auto bytes = files_ ? files_->ReadFile(key) : std::nullopt) {
      // Fresh from the decoder and not yet shared: its scale is ours to set.
      image = std::const_pointer_cast<DecodedImage>(services_.decoder->Decode(*bytes));
      if (image) image->scale = scale;
    }
  }
  images_[key] = image;  // a missing image is remembered too
  return image;
}

}  // namespace tk
