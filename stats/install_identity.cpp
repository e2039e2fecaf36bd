#include "stats/install_identity.h"

#include "product/profile.h"
#include "stats/machine_identity.h"
#include "sys/os.h"
#include "sys/text.h"

namespace {

// The installer's file name without its last extension.
std::wstring StripExtension(const std::wstring& name) {
  std::size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

}  // namespace

IdentityInputs QueryIdentityInputs() {
  IdentityInputs identity;
  identity.machineId = LoadOrCreateMachineId();
  identity.osBits = QueryOsBitness();
  identity.ownFileName = QueryOwnFileName();
  identity.osName = QueryOsName();
  identity.ownFileVersion = QueryOwnFileVersion();
  identity.localAppData = QueryLocalAppDataDirectory();
  return identity;
}

void FillInstallIdentity(const IdentityInputs& identity, InstallContext& context) {
  context.machineId = identity.machineId;
  context.osBits = identity.osBits;
  const std::wstring& fileName = identity.ownFileName;
  context.setupName = WideToCp936(StripExtension(fileName));
  context.pos = InstallerNameTokenOf(fileName, 1);
  context.osName = identity.osName;
  context.setupVersion = identity.ownFileVersion;
  context.appVer = context.setupVersion;
  context.appId = kProductId;
  context.bdvid = InstallerNameTokenOf(fileName, 2);
}
