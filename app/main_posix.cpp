#include "app/installer_main.h"
#include "app/privileges.h"

int main() {
  AdjustProcessStartup();
  return RunInstaller();
}
