/*
 * Builds a real toolkit on fake services, so that tests run without a screen and with predictable
 * numbers. TestToolkit connects the fakes and starts the toolkit; windows it creates get a
 * RecordingHost, whose delayed work goes to ManualLoop and runs only when a test advances the
 * clock. Skin files come from a folder or from memory, and the helpers at the end pick operations
 * out of a painted draw list.
 */
#include "toolkit_test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sys/text.h"
#include "toolkit/core/skin_path.h"

namespace tktest {

tk::Size FakeMeasurer::MeasureLine(const std::wstring& text, const tk::FontSpec& font) {
  int w = 0;
  // Half sizes are rounded down: a 25 px font gives 12 per ASCII character.
  for (wchar_t ch : text) w += ch < 128 ? font.size / 2 : font.size;
  return {w, font.size + 4};
}

std::shared_ptr<const tk::DecodedImage> PngSizeDecoder::Decode(const std::string& bytes) {
  // A PNG has its signature in bytes 0 to 7 and the header's width and height at 16 and 20, so 24
  // bytes are enough.
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return nullptr;
  auto be32 = [&](size_t at) {
    // Without the casts, bytes from 0x80 up could be sign-extended and spoil the result.
    return (static_cast<unsigned char>(bytes[at]) << 24) |
           (static_cast<unsigned char>(bytes[at + 1]) << 16) |
           (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
  };
  auto image = std::make_shared<tk::DecodedImage>();
  image->width = static_cast<int>(be32(16));
  image->height = static_cast<int>(be32(20));
  image->pixels.assign(static_cast<size_t>(image->width) * image->height, 0);
  return image;
}

std::optional<std::string> FolderSkinSource::ReadFile(const std::string& path) const {
  // Binary mode keeps image bytes unchanged on Windows.
  std::ifstream in(folder_ + "/" + tk::NormalizePackagePath(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::optional<std::string> MemorySkinSource::ReadFile(const std::string& path) const {
  // Only the requested path is normalised, so keys must be stored in that form, with forward
  // slashes.
  auto it = files.find(tk::NormalizePackagePath(path));
  if (it == files.end()) return std::nullopt;
  return it->second;
}

void ManualLoop::Post(tk::Task task, int delayMs) {
  // The sequence number keeps tasks due at the same time in posting order.
  queue_.emplace(std::make_pair(now_ + (delayMs > 0 ? delayMs : 0), sequence_++), std::move(task));
}

void ManualLoop::AdvanceBy(int ms) {
  const long long until = now_ + ms;
  while (!queue_.empty() && queue_.begin()->first.first <= until) {
    auto it = queue_.begin();
    // The clock stops at each task's due time, so a follow-up it posts counts from there and still
    // runs in this call if due by the end.
    if (it->first.first > now_) now_ = it->first.first;
    tk::Task task = std::move(it->second);
    // Removed before it runs, because the task may post to the queue.
    queue_.erase(it);
    task();
  }
  now_ = until;
}

void RecordingHost::Destroy() {
  if (destroyed) return;
  // Set first, so a repeated call from OnDestroyed returns at once.
  destroyed = true;
  window_.OnDestroyed();
  tk::Window* window = &window_;
  if (synchronousDestroy_) {
    window->OnFinalMessage();  // may delete the window and this host
    return;
  }
  // Captures the window alone, not the host.
  loop_.Post([window] { window->OnFinalMessage(); }, 0);
}

std::unique_ptr<tk::WindowHost> RecordingHostFactory::CreateHost(
    tk::Window& window, tk::Window*, const tk::WindowCreateParams& params) {
  auto host = std::make_unique<RecordingHost>(window, loop_, synchronousDestroy);
  host->title = params.title;
  return host;
}

std::string ResourcesFolder() {
  const char* dir = std::getenv("INSTALLER_SOURCE_DIR");
  return dir ? std::string(dir) + "/resources" : std::string();
}

TestToolkit::TestToolkit(std::unique_ptr<tk::SkinFileSource> source, bool fade) {
  tk::ToolkitServices services;
  // The toolkit gets pointers to this object's members, so they must outlive it.
  services.hosts = &hosts;
  services.measurer = &measurer;
  services.decoder = &decoder;
  services.errors = &errors;
  services.settings.systemFontFace = L"TestFace";
  services.settings.fadeOnClose = fade;
  toolkit = std::make_unique<tk::Toolkit>(services);
  // Startup reads global.xml, so the source must be set first.
  toolkit->SetFileSource(std::move(source));
  started = toolkit->Startup(L"", L"themes\\default", L"lang\\zh_CN");
}

std::vector<tk::ImageOp> ImagesIn(const tk::DrawList& ops) {
  // Copies, so the result outlives a temporary draw list.
  std::vector<tk::ImageOp> out;
  for (const auto& op : ops)
    if (auto* image = std::get_if<tk::ImageOp>(&op)) out.push_back(*image);
  return out;
}

std::vector<tk::TextOp> TextsIn(const tk::DrawList& ops) {
  std::vector<tk::TextOp> out;
  for (const auto& op : ops)
    if (auto* text = std::get_if<tk::TextOp>(&op)) out.push_back(*text);
  return out;
}

tk::TextOp FindText(const tk::DrawList& ops, const std::wstring& text) {
  for (const auto& t : TextsIn(ops))
    if (t.text == text) return t;
  return {};
}

}  // namespace tktest
