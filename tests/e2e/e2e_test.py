#!/usr/bin/env python3
"""End-to-end tests of the installer: the real executable, built with a
loopback product profile, driven through its real window with real X
input (xdotool) on a virtual screen (Xvfb and openbox).

  e2e_test.py SCENARIO --source SRC --installer EXE --package ZIP
      --servers DIR --layout-points EXE --https-port N --dns-port M
      --out DIR [--wine-run WINE_RUN]

Linux scenarios: main, licence_and_agreement, quit_cancel, quit_confirm,
failed_download, failure_retry (scenarios_window.py), slow_statistics and
wine_slow_statistics (scenarios_funnel.py),
accessibility (scenarios_accessibility.py), progress_2x
(scenarios_progress.py), sudo_user, pkexec_user
(scenarios_as_user.py), silent, stop_signals and silent_with_progress
(scenarios_silent.py), killed_upgrade, differential_upgrade, disk_full and plantings
(scenarios_upgrade.py), release_versions and no_network
(scenarios_releases.py), move (scenarios_move.py), other_product
(scenarios_other_product.py: the installer of another product's profile,
run with --profile) and broken_skin (the same with a layout that does not
load). Windows scenarios (the x86_64 build under Wine):
wine_main, wine_quit, wine_failure, wine_silent (scenarios_wine.py),
wine_silent_with_progress (scenarios_silent.py),
wine_damaged_upgrade, wine_disk_full and wine_plantings (scenarios_upgrade.py),
wine_release_versions and wine_no_network (scenarios_releases.py), wine_progress and
wine_progress_2x (scenarios_progress.py), wine_other_product
(scenarios_other_product.py). The machinery is harness.py, the steps the
scenarios share steps.py; the demo of scripts/run.sh is demo.py.

Every scenario starts the loopback package server and statistics endpoint
(tests/servers/loopback_servers.py) on the ports the installer was built
for, gives each installer run a home and XDG folders of its own, checks
the statistics funnel the endpoint logged, and saves a screenshot of each
page it reaches into DIR (e2e_<scenario>_<what>.png). A new scenario is a
function of the test object in one of the scenario modules, named in the
table below and in tests/e2e/CMakeLists.txt.
"""

import sys

import harness
import scenarios_accessibility
import scenarios_funnel
import scenarios_move
import scenarios_other_product
import scenarios_progress
import scenarios_as_user
import scenarios_releases
import scenarios_silent
import scenarios_upgrade
import scenarios_wine
import scenarios_window

SCENARIOS = {
    "wine_main": scenarios_wine.scenario_wine_main,
    "wine_quit": scenarios_wine.scenario_wine_quit,
    "wine_failure": scenarios_wine.scenario_wine_failure,
    "wine_silent": scenarios_wine.scenario_wine_silent,
    "wine_shell_user": scenarios_wine.scenario_wine_shell_user,
    "main": scenarios_window.scenario_main,
    "licence_and_agreement": scenarios_window.scenario_licence_and_agreement,
    "quit_cancel": scenarios_window.scenario_quit_cancel,
    "quit_confirm": scenarios_window.scenario_quit_confirm,
    "failed_download": scenarios_window.scenario_failed_download,
    "failure_retry": scenarios_window.scenario_failure_retry,
    "slow_statistics": scenarios_funnel.scenario_slow_statistics,
    "wine_slow_statistics": scenarios_funnel.scenario_slow_statistics,
    "accessibility": scenarios_accessibility.scenario_accessibility,
    "progress_2x": scenarios_progress.scenario_progress_2x,
    "stall_line": scenarios_progress.scenario_stall_line,
    "wine_progress": scenarios_progress.scenario_wine_progress,
    "wine_progress_2x": scenarios_progress.scenario_wine_progress_2x,
    "sudo_user": scenarios_as_user.scenario_sudo_user,
    "pkexec_user": scenarios_as_user.scenario_pkexec_user,
    "silent": scenarios_silent.scenario_silent,
    "stop_signals": scenarios_silent.scenario_stop_signals,
    "silent_with_progress": scenarios_silent.scenario_silent_with_progress,
    "wine_silent_with_progress": scenarios_silent.scenario_silent_with_progress,
    "move": scenarios_move.scenario_move,
    "killed_upgrade": scenarios_upgrade.scenario_killed_upgrade,
    "differential_upgrade": scenarios_upgrade.scenario_differential_upgrade,
    "disk_full": scenarios_upgrade.scenario_disk_full,
    "wine_damaged_upgrade": scenarios_upgrade.scenario_wine_damaged_upgrade,
    "wine_disk_full": scenarios_upgrade.scenario_wine_disk_full,
    "plantings": scenarios_upgrade.scenario_plantings,
    "wine_plantings": scenarios_upgrade.scenario_wine_plantings,
    "release_versions": scenarios_releases.scenario_release_versions,
    "wine_release_versions": scenarios_releases.scenario_release_versions,
    "no_network": scenarios_releases.scenario_no_network,
    "wine_no_network": scenarios_releases.scenario_no_network,
    "other_product": scenarios_other_product.scenario_other_product,
    "broken_skin": scenarios_other_product.scenario_broken_skin,
    "wine_other_product": scenarios_other_product.scenario_wine_other_product,
}


if __name__ == "__main__":
    sys.exit(harness.main(SCENARIOS, __file__, own_mounts={"wine_disk_full"},
                          screens={"progress_2x": scenarios_progress.SCREEN_2X,
                                   "wine_progress_2x": scenarios_progress.SCREEN_2X}))
