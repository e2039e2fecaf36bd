// The started window toolkit: the skin package, the resource root, the
// global fonts, colours and classes, decoded images and the backend
// services every window uses.
//
// Thread: UI thread only. Ownership: the program owns one Toolkit for its
// whole run; windows keep a pointer to it, so it must outlive them. The
// services passed in are not owned and must outlive the Toolkit.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/core/backend.h"
#include "toolkit/core/global_resources.h"
#include "toolkit/core/skin_file_source.h"
#include "toolkit/core/text_layout.h"

namespace tk {

class WindowHostFactory;

struct ToolkitServices {
  WindowHostFactory* hosts = nullptr;
  TextMeasurer* measurer = nullptr;
  ImageDecoder* decoder = nullptr;
  ErrorReporter* errors = nullptr;
  PlatformSettings settings;
};

class Toolkit {
 public:
  explicit Toolkit(const ToolkitServices& services);
  ~Toolkit();
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  // Opens the skin package (a ZIP archive) from memory. False when the
  // bytes are not a readable archive; skin files then read as missing.
  bool OpenPackageFromMemory(const void* data, std::size_t size, const std::string& password);
  // Reads skin files from another source (tests, development builds).
  void SetFileSource(std::unique_ptr<SkinFileSource> source);
  void ClosePackage();

  // Sets the resource root to `resourcePath` + `theme` + '\', reads the
  // global file "global.xml" under it and the language table
  // `language` + "\gdstrings.ini" (relative to the package root). Returns
  // false when the global file is missing or broken; windows can still be
  // built, with no fonts, colours or classes.
  bool Startup(const std::wstring& resourcePath, const std::wstring& theme,
               const std::wstring& language);
  // Forgets images and closes the package.
  void Shutdown();

  const std::wstring& ResourceRoot() const { return resourceRoot_; }
  // A skin file by package path (any separators); nothing when missing.
  std::optional<std::string> ReadSkinFile(const std::wstring& path) const;
  // A decoded image by package path, cached; null when missing or broken.
  // With `scale` 2 the "@2x" variant ("bt2@2x.png" beside "bt2.png") is
  // preferred when the package has it; the result's scale says which came.
  std::shared_ptr<const DecodedImage> LoadImage(const std::wstring& path, int scale = 1);

  GlobalResources& Resources() { return resources_; }
  TextMetrics& Metrics() { return metrics_; }
  const ToolkitServices& Services() const { return services_; }

 private:
  ToolkitServices services_;
  std::unique_ptr<SkinFileSource> files_;
  std::wstring resourceRoot_;
  GlobalResources resources_;
  TextMetrics metrics_;
  std::shared_ptr<const DecodedImage> LoadExact(const std::string& key, int scale);

  std::map<std::string, std::shared_ptr<const DecodedImage>> images_;
};

}  // namespace tk
