// OS queries through Win32. Functions that Windows XP lacks are looked up
// at run time, so that the executable still loads there.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "sys/os.h"
#include "sys/path.h"
#include "sys/registry.h"
#include "sys/text.h"

namespace {

// The cast goes through void* because GCC can warn about casting one function pointer type
// straight to another. A null module yields null, so callers need only test the pointer they get
// back.
template <typename Fn>
Fn LookUp(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                : nullptr;
}

// Holds a LoadLibraryW reference until the end of the scope. Pointers looked up in the library may
// be called only while this object lives, and copying is barred because each copy would free the
// same reference again.
class ScopedLibrary {
 public:
  explicit ScopedLibrary(const wchar_t* name) : module_(LoadLibraryW(name)) {}
  ~ScopedLibrary() {
    if (module_) FreeLibrary(module_);
  }
  ScopedLibrary(const ScopedLibrary&) = delete;
  ScopedLibrary& operator=(const ScopedLibrary&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

OSVERSIONINFOW LegacyVersion() {
  OSVERSIONINFOW info{};
  // GetVersionExW refuses a structure whose size field is not set. Its result goes unchecked:
  // after a failure the zeroed version numbers remain, which read as 0.0.
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExW(&info);
#pragma GCC diagnostic pop
  return info;
}

std::wstring KnownFolder(REFKNOWNFOLDERID id, DWORD flags) {
  using GetKnownFolderPath = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
  // Declared before the lookup and released on return, so shell32 stays loaded through the call.
  // Before Vista the export is missing and the result is empty.
  ScopedLibrary shell32(L"shell32.dll");
  auto get = LookUp<GetKnownFolderPath>(shell32.get(), "SHGetKnownFolderPath");
  if (!get) return {};
  PWSTR path = nullptr;
  std::wstring result;
  if (SUCCEEDED(get(id, flags, nullptr, &path)) && path) result = path;
  if (path) CoTaskMemFree(path);
  return result;
}

// A folder of the user's "Shell Folders" key, or the known folder when the
// value is missing or empty.
std::wstring ShellFolder(const char* value_name, REFKNOWNFOLDERID fallback) {
  std::string value = ReadRegistryText(
      RegistryHive::kCurrentUser,
      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", value_name);
  std::wstring folder = Cp936ToWide(value);
  if (value.empty()) folder = KnownFolder(fallback, 0);
  return folder;
}

}  // namespace

int QueryWindowsVersionCode() {
  OSVERSIONINFOW info = LegacyVersion();
  return WindowsVersionCodeFor(info.dwMajorVersion, info.dwMinorVersion);
}

std::string QueryOsName() {
  int code = QueryWindowsVersionCode();
  std::uint32_t build = 0;
  // The build number is fetched for code 5 alone; every other code passes 0 to OsNameFor, as does
  // a failed lookup.
  if (code == 5) {
    using GetNtVersion = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
    ScopedLibrary ntdll(L"ntdll.dll");
    if (auto get = LookUp<GetNtVersion>(ntdll.get(), "RtlGetNtVersionNumbers")) {
      DWORD major = 0, minor = 0, number = 0;
      get(&major, &minor, &number);
      build = number;
    }
  }
  return OsNameFor(code, build);
}

const char* QueryPlatformName() { return "windows"; }

int QueryOsBitness() {
  using GetNativeInfo = void(WINAPI*)(LPSYSTEM_INFO);
  SYSTEM_INFO info{};
  // To a 32-bit process on 64-bit x86 Windows, GetSystemInfo describes an x86 processor;
  // GetNativeSystemInfo tells the real one. kernel32 is loaded in every Win32 process, so no
  // ScopedLibrary is needed.
  if (auto get = LookUp<GetNativeInfo>(GetModuleHandleW(L"kernel32"), "GetNativeSystemInfo")) {
    get(&info);
  } else {
    GetSystemInfo(&info);
  }
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                 info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64
             ? 64
             : 32;
}

std::string QueryOwnFileVersion() {
  std::wstring path = QueryOwnDirectory() + QueryOwnFileName();
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return {};
  std::vector<char> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return {};
  }
  return FormatText("%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                    HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
}

std::wstring QueryModulePath() {
  // The module that holds this very function: the executable.
  MEMORY_BASIC_INFORMATION memory{};
  // AllocationBase of an address inside a loaded image is the image's base, which is also its
  // HMODULE.
  if (!VirtualQuery(reinterpret_cast<void*>(&QueryModulePath), &memory, sizeof memory)) return {};
  wchar_t buffer[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(static_cast<HMODULE>(memory.AllocationBase), buffer, MAX_PATH);
  return std::wstring(buffer, length);
}

std::wstring QueryTempDirectory() {
  wchar_t buffer[MAX_PATH] = {};
  DWORD length = GetTempPathW(MAX_PATH, buffer);
  // A buffer that is too small makes GetTempPathW return the size it needs, above MAX_PATH, and no
  // usable path.
  if (length == 0 || length > MAX_PATH) return {};
  return std::wstring(buffer, length);
}

std::wstring QueryLocalAppDataDirectory() {
  std::wstring path;
  if (LegacyVersion().dwMajorVersion < 6) {
    wchar_t buffer[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                   SHGFP_TYPE_CURRENT, buffer))) {
      path = buffer;
    }
  } else {
    path = KnownFolder(FOLDERID_LocalAppData, KF_FLAG_CREATE);
  }
  return WithTrailingSeparator(path);
}

std::wstring QueryDesktopFolder(ShellFolderSource source) {
  if (source == ShellFolderSource::kKnownFolders) return KnownFolder(FOLDERID_Desktop, 0);
  return ShellFolder("Desktop", FOLDERID_Desktop);
}

std::wstring QueryProgramsFolder(ShellFolderSource source) {
  if (source == ShellFolderSource::kKnownFolders) return KnownFolder(FOLDERID_Programs, 0);
  return ShellFolder("Programs", FOLDERID_StartMenu);
}

std::wstring QueryCommonDesktopFolder() {
  wchar_t buffer[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_COMMON_DESKTOPDIRECTORY, FALSE)) return {};
  return buffer;
}

bool QueryFreeSpace(const std::wstring& path, std::uint64_t* bytes) {
  ULARGE_INTEGER available{}, total{}, free{};
  // `available` honours the user's disk quota, so it can be less than `free`; `*bytes` is left
  // alone on failure.
  if (!GetDiskFreeSpaceExW(path.c_str(), &available, &total, &free)) return false;
  *bytes = available.QuadPart;
  return true;
}

bool SetCurrentFolder(const std::wstring& folder) {
  return SetCurrentDirectoryW(folder.c_str()) != FALSE;
}
