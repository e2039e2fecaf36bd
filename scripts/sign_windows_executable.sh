#!/usr/bin/env bash
# Signs a Windows executable of the installer with Authenticode, in place.
#
#   scripts/sign_windows_executable.sh EXE CERT KEY [TIMESTAMP_URL]
#
# CERT is the code-signing certificate with its chain (PEM), KEY its private
# key (PEM; a passphrase is asked for on the terminal if it has one). With a
# timestamp URL the signature stays valid after the certificate expires;
# releases should always give one. The signature is verified against the
# certificate's chain before the executable is replaced, so a failed
# signing leaves it untouched.
set -euo pipefail
exe=${1:?usage: sign_windows_executable.sh EXE CERT KEY [TIMESTAMP_URL]}
cert=${2:?certificate missing}
key=${3:?private key missing}
timestamp=${4:-}

command -v osslsigncode >/dev/null || { echo "osslsigncode is missing: run scripts/setup.sh" >&2; exit 1; }
signed=$(mktemp "$exe.XXXXXX")
trap 'rm -f "$signed"' EXIT
args=(sign -certs "$cert" -key "$key" -h sha256 -n "$(basename "$exe")" -in "$exe" -out "$signed")
[ -n "$timestamp" ] && args+=(-ts "$timestamp")
rm -f "$signed"
osslsigncode "${args[@]}" >/dev/null
# The chain given, and the system's roots for a chain that ends below one.
cas=$(mktemp); trap 'rm -f "$signed" "$cas"' EXIT
cat "$cert" /etc/ssl/certs/ca-certificates.crt > "$cas" 2>/dev/null || cat "$cert" > "$cas"
osslsigncode verify -in "$signed" -CAfile "$cas" >/dev/null
chmod --reference="$exe" "$signed"
mv "$signed" "$exe"
rm -f "$cas"; trap - EXIT
echo "signed $exe"
