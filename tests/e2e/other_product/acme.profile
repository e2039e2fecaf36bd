# A product that is not Tazel, for the tests: its own id, names, skin
# folder, banner texts, licence and icon, built and installed end to end
# (tests/e2e/scenarios_other_product.py). Its skin folder, notes/, is made
# by the test build (tests/e2e/build_e2e_installer.py --own-artwork): the
# default layouts, with the images scripts/gen_artwork.py draws from this
# profile's texts and icon. Hosts are reserved names; the tests rewrite
# them to loopback.

[common]
product_id = acme
instance_mutex_name = AcmeNotesSetup
display_name = Acme 笔记
product_folder = AcmeNotes
required_space = 12MB
package_url = https://downloads.acme.example/notes/package.zip
stat_host = stats.acme.example
main_exe = acme-notes.exe
main_exe64 =
uninstaller_exe = uninstall-notes.exe
uninstaller_silent_switch = /S
icon_name = acme-notes
desktop_categories = Office;
startup_wm_class = acme-notes
shell_tool_exe =
menu_dll =
menu_dll64 =
register_dlls =
register_dlls64 =
register_dlls_always =
post_setup_exe =
post_setup_args =
uninstall_key_base = Software\Microsoft\Windows\CurrentVersion\Uninstall\
product_version = 3.1.0.7
publisher = Acme Software
window_class_name = acmeInstall
maker_key = Software\AcmeNotes
sign_text = AcmeNotes2027#key
ca_bundle =
resolvers = 192.0.2.53
package_public_key =
max_package_bytes = 1073741824
installer_name = acme_notes_setup
installer_version = 3.1.0.1
skin_folder = notes
banner_title = Acme 笔记
banner_slogan = 随手记录 · 随时找到
banner_line = 文字、图片、清单，一处收好
finish_line = 感谢安装，开始记下第一条笔记吧
license_file = license.txt
icon = icon.png

[linux]
main_exe = acme-notes
uninstaller_exe = uninstall-notes
uninstaller_silent_switch = --silent
