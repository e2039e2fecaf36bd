# Product profile of the installer: every value that names the product,
# its look included. Format: "key = value" lines in sections. [common]
# applies everywhere; [windows] and [linux] override single keys on that
# platform. Values are UTF-8 text taken verbatim after the '=' (surrounding
# blanks trimmed). Some keys may be empty, which switches off what uses
# them; the others are required, and configure names any that is empty or
# malformed. Paths are relative to this file's folder. The keys:
# docs/profiles.md; making an installer of one's own: docs/publishing.md.

[common]
product_id = tazel
instance_mutex_name = TazelTool
display_name = 泰泽文字识别
product_folder = TazelTool
required_space = 108MB
# Our own package host; a reserved name that never reaches a real machine.
package_url = https://downloads.tazel.example/dl/tazel/package.zip
# Empty (or an empty sign_text): no statistics are sent.
stat_host = stats.tazel.example
main_exe = tazel.exe
main_exe64 =
uninstaller_exe = uninst.exe
# The uninstaller's switch for removing without asking (empty: it has none).
uninstaller_silent_switch = /S
# Linux desktop integration: the icon's name in the icon theme, the menu
# categories and the window class of the product's windows.
icon_name = tazel
desktop_categories = Graphics;Scanning;OCR;
startup_wm_class = tazel
shell_tool_exe =
menu_dll = tazelmenu.dll
menu_dll64 = tazelmenu64.dll
register_dlls =
register_dlls64 =
register_dlls_always =
post_setup_exe =
post_setup_args =
uninstall_key_base = Software\Microsoft\Windows\CurrentVersion\Uninstall\
product_version = 2024.102.1708.20
publisher = Norvane Software
window_class_name = installPage
maker_key = Software\QMRTLX
# Shared with the statistics endpoint; it only ever enters the signature.
sign_text = Qm7tLx2025#Tz9wPk
# Empty: trust the platform's certificate store.
ca_bundle =
resolvers = 8.8.8.8, 114.114.114.114, 101.198.198.198, 223.5.5.5, 180.76.76.76, 101.226.4.6, 123.125.81.6, 101.226.4.6, 101.226.4.6
# Ed25519 public key (64 hex digits, scripts/sign_package.py keygen) the
# release manifest beside the package (package_url + ".manifest") and its
# signature must verify with before anything is extracted; the manifest
# holds the package's digest. Empty: the package is not checked (a release
# build refuses that).
package_public_key =
# The most a package may declare it unpacks to, in bytes; a larger one is
# refused as unusable before anything is written. Default 4 GiB.
max_package_bytes = 4294967296
# The installer's own file name (without extension) and version.
installer_name = tazel_setup
installer_version = 1.0.0.3
# The look. The skin folder holds the window's layouts and images (empty:
# the default skin, resources/themes/default/tazel); scripts/gen_artwork.py
# draws the texts below into its banner images.
skin_folder =
banner_title = 泰泽文字识别
banner_slogan = 精准识别 · 高效办公
banner_line = 图片、截图、扫描件文字一键提取
finish_line = 感谢安装，马上开启高效识别之旅
# The licence agreement the first page shows (UTF-8 text).
license_file = ../resources/license.txt
# The one source image of the product icon: a square PNG of 256 pixels or
# more; the build makes every size the platforms need from it.
icon = ../resources/icon.png

[linux]
main_exe = tazel
uninstaller_exe = uninst
uninstaller_silent_switch = --silent
