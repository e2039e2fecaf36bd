#!/usr/bin/env bash
# Builds the third-party libraries of the Windows build (OpenSSL, c-ares,
# libcurl, zlib, libzstd, pugixml, GoogleTest) with mingw-w64 from Debian source
# packages into a cache outside the clone, keyed by target and version.
#
#   scripts/build-mingw-deps.sh x86_64|i686
#
# Prints nothing and returns at once when every library of the target is
# already in the cache. The prefix is printed by scripts/deps-prefix.sh.
set -euo pipefail

arch=${1:?usage: build-mingw-deps.sh x86_64|i686}
case "$arch" in
  x86_64) triplet=x86_64-w64-mingw32; ossl_target=mingw64 ;;
  i686)   triplet=i686-w64-mingw32;   ossl_target=mingw ;;
  *) echo "unknown target $arch" >&2; exit 2 ;;
esac

here=$(cd "$(dirname "$0")" && pwd)
prefix=$("$here/deps-prefix.sh" "$arch")
src_root="$(dirname "$prefix")/src"
mkdir -p "$prefix" "$src_root"
jobs=$(nproc)
# Two builds of one target at a time would share build folders.
exec 9>"$prefix/.lock"
flock 9

cc="$triplet-gcc-posix"
cxx="$triplet-g++-posix"

toolchain="$prefix/toolchain.cmake"
cat > "$toolchain.tmp" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $arch)
set(CMAKE_C_COMPILER $cc)
set(CMAKE_CXX_COMPILER $cxx)
set(CMAKE_RC_COMPILER $triplet-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triplet $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
mv "$toolchain.tmp" "$toolchain"

# Fetches and unpacks the Debian source package NAME into $src_root and
# prints the unpacked folder. The newest source version can be missing from
# the mirror while an older one listed by apt-cache is still served, so each
# listed version is tried in turn.
fetch_source() {
  local name=$1 dir ver
  dir=$(ls -d "$src_root/$name"-*/ 2>/dev/null | head -n1 || true)
  if [ -n "$dir" ]; then echo "${dir%/}"; return; fi
  (
    cd "$src_root"
    if ! apt-get source -qq "$name" >/dev/null 2>&1; then
      for ver in $(apt-cache showsrc "$name" | awk '/^Version:/{print $2}' | sort -rV); do
        apt-get source -qq "$name=$ver" >/dev/null 2>&1 && break
      done
    fi
  )
  dir=$(ls -d "$src_root/$name"-*/ 2>/dev/null | head -n1 || true)
  [ -n "$dir" ] || { echo "could not fetch the source package $name" >&2; exit 1; }
  echo "${dir%/}"
}

source_version() {  # upstream version from the unpacked folder name
  basename "$1" | sed "s/^$2-//"
}

# Everything is built for size: the release executable carries all of it.
# The C libraries need no unwind tables: no C++ exception ever passes
# through them (the program's callbacks into C++ do not throw).
size_flags="-Os -ffunction-sections -fdata-sections"
c_size_flags="$size_flags -fno-asynchronous-unwind-tables -fno-unwind-tables"
# Source file names that a library compiles into its code (__FILE__ in its
# diagnostics) are written relative to the source folder: the released
# executable never names a folder of the machine that built it.
relative_files="-ffile-prefix-map=$src_root/="
# Objects that carry GCC's intermediate code beside their machine code
# (see OpenSSL's recipe) need the archive tools that index both.
lto_archive_tools=(-DCMAKE_AR="$(command -v "$triplet-gcc-ar")" -DCMAKE_RANLIB="$(command -v "$triplet-gcc-ranlib")")

# Each library's stamp carries a key of its own build recipe: the text of
# its build function (bash prints it without comments), the shared flags,
# and the keys of the libraries it is compiled against. Changing one
# library's recipe rebuilds that library and whatever builds on it, and
# nothing else; no revision number needs bumping by hand.
recipe_key() {
  local lib=$1 dep; shift
  {
    declare -f "build_$lib"
    echo "$size_flags|$c_size_flags"
    for dep in "$@"; do recipe_key "$dep"; done
  } | sha1sum | cut -c1-12
}

# built NAME VERSION FUNCTION [DEPENDENCY ...]: true when the library is in
# the cache as the current recipe builds it; otherwise sets $stamp_file to
# the stamp to write once it is built.
built() {
  local name=$1 ver=$2 fn=$3; shift 3
  stamp_file="$prefix/.built-$name-$ver-$(recipe_key "$fn" "$@")"
  [ -f "$stamp_file" ]
}

# Records a finished build, dropping the stamps of earlier recipes.
mark_built() {
  rm -f "$prefix/.built-$1-"*
  touch "$stamp_file"
}

# Runs a build step quietly; on failure shows the end of its output.
quiet() {
  local log; log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    rm -f "$log"
    echo "build step failed: $*" >&2
    exit 1
  fi
  rm -f "$log"
}

build_openssl() {
  local dir ver; dir=$(fetch_source openssl); ver=$(source_version "$dir" openssl)
  built openssl "$ver" openssl && return
  echo "== OpenSSL $ver for $triplet"
  local b="$src_root/build-$arch-openssl"; rm -rf "$b"; cp -r "$dir" "$b"
  # Only what an HTTPS client needs: TLS 1.2 and 1.3 with AES-GCM over
  # ECDHE and RSA or ECDSA certificates; no engines, legacy
  # ciphers, old protocols, DH, DSA or error strings.
  # The i686 assembly does not assemble for COFF with this toolchain.
  local asm=""; [ "$arch" = i686 ] && asm=no-asm
  # The elevated installer must never read an OpenSSL configuration file or
  # load a module: no-autoload-config stops the library from loading
  # openssl.cnf on its own (libcurl is told the same), and the folders
  # compiled in (configuration, engines, modules) are a name no Windows
  # file name can hold, so nobody can create them. By default they would
  # be folders of this cache, which on Windows means a folder on the
  # current drive that any user may create.
  local dirs=(OPENSSLDIR="<none>" ENGINESDIR="<none>" MODULESDIR="<none>")
  # Its objects carry GCC's intermediate code beside the machine code: the
  # installer links them optimised as a whole (OpenSSL's share of the
  # executable shrinks by a sixth), every other program links the machine
  # code (see CMakeLists.txt). The archive tools index both.
  local lto="-flto -ffat-lto-objects"
  # printf and scanf are the system C library's, as libcurl's are.
  # Without error strings (no-err) and file names (no-filenames) the one
  # thing left of an error's origin is the name of the function that
  # raised it, kept for a report the program never prints: thousands of
  # names, some 30 KB of the executable. They become the empty file name.
  # OPENSSL_SMALL_FOOTPRINT takes the compact forms of the digests, the
  # block cipher modes and the curve arithmetic (the C code, as the i686
  # build has no assembly): smaller, and still far faster than any
  # download.
  cd "$b"
  CC=$cc AR=$triplet-gcc-ar RANLIB=$triplet-gcc-ranlib RC=$triplet-windres \
     quiet ./Configure "$ossl_target" $asm --prefix="$prefix" --libdir=lib \
       no-shared no-tests no-engine no-legacy no-dso no-module \
       no-ssl3 no-comp no-srp no-psk no-dtls no-srtp no-ct no-ocsp no-cms no-ts \
       no-idea no-seed no-bf no-cast no-camellia no-aria no-sm2 no-sm3 no-sm4 \
       no-rc2 no-rc4 no-rc5 no-md4 no-mdc2 no-whirlpool no-rmd160 no-des \
       no-gost no-siphash no-scrypt no-ui-console no-async \
       no-err no-filenames no-dsa no-dh no-ec2m no-cmp no-rfc3779 no-ocb no-siv \
       no-blake2 no-ssl-trace no-nextprotoneg no-tls1 no-tls1_1 no-chacha no-poly1305 \
       no-autoerrinit no-autoload-config -D__USE_MINGW_ANSI_STDIO=0 -DOPENSSL_SMALL_FOOTPRINT -DOPENSSL_FUNC=OPENSSL_FILE $c_size_flags $lto
  quiet make -j"$jobs" "${dirs[@]}" build_libs
  quiet make "${dirs[@]}" install_dev
  cd "$src_root"
  rm -rf "$b"; mark_built openssl
}

build_cares() {
  local dir ver; dir=$(fetch_source c-ares); ver=$(source_version "$dir" c-ares)
  built c-ares "$ver" cares && return
  echo "== c-ares $ver for $triplet"
  local b="$src_root/build-$arch-cares"; rm -rf "$b"
  # Linked optimised as a whole with the installer, as OpenSSL is.
  local lto_flags="-flto -ffat-lto-objects"
  cmake -S "$dir" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCARES_STATIC=ON -DCARES_SHARED=OFF \
    -DCARES_BUILD_TOOLS=OFF -DCARES_BUILD_TESTS=OFF "${lto_archive_tools[@]}" \
    -DCMAKE_C_FLAGS="-DINADDRSZ=4 -D__USE_MINGW_ANSI_STDIO=0 $c_size_flags $lto_flags" >/dev/null   # Debian's security patches use the BSD name; printf as libcurl's
  quiet cmake --build "$b" -j"$jobs"
  quiet cmake --install "$b"
  rm -rf "$b"; mark_built c-ares
}

build_curl() {
  local dir ver; dir=$(fetch_source curl); ver=$(source_version "$dir" curl)
  built curl "$ver" curl openssl cares && return
  echo "== libcurl $ver for $triplet"
  local b="$src_root/build-$arch-curl"; rm -rf "$b"
  # libcurl would otherwise ask OpenSSL to load openssl.cnf at start-up
  # (OPENSSL_CONF or the compiled-in folder); it now asks for the opposite.
  # SSPI alongside OpenSSL answers a proxy's Negotiate or NTLM challenge
  # with the logged-on user's credentials (Digest comes with the same
  # switch). CURL_WINDOWS_SSPI is tied to Schannel in this version's
  # options, so the feature itself is switched on; libcurl loads secur32
  # from the system folder when it first needs it.
  # Left out, as the program never asks for them: alt-svc, HSTS, MIME
  # forms, .netrc, DNS-over-HTTPS (c-ares resolves), the option list, date
  # parsing (cookies are off), the built-in progress meter (the progress
  # callback stays), shuffled DNS answers, and the socket pair behind
  # curl_multi_wakeup (on Windows a loopback TCP connection per transfer).
  # printf and scanf are the system C library's, not the runtime's own
  # replacements: those bring a formatter, a scanner and float conversion
  # (some 40 KB) that a host:port scan and a number or two do not need.
  # Linked optimised as a whole with the installer, as OpenSSL is.
  local lto_flags="-flto -ffat-lto-objects"
  cmake -S "$dir" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=MinSizeRel \
    "${lto_archive_tools[@]}" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DCURL_USE_OPENSSL=ON -DOPENSSL_ROOT_DIR="$prefix" \
    -DOPENSSL_USE_STATIC_LIBS=ON -DENABLE_ARES=ON -DCMAKE_PREFIX_PATH="$prefix" \
    -DHTTP_ONLY=ON -DCURL_DISABLE_COOKIES=ON -DUSE_WINDOWS_SSPI=ON \
    -DCURL_DISABLE_PROXY=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF \
    -DENABLE_UNIX_SOCKETS=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON \
    -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_HSTS=ON -DCURL_DISABLE_MIME=ON \
    -DCURL_DISABLE_NETRC=ON -DCURL_DISABLE_DOH=ON -DCURL_DISABLE_GETOPTIONS=ON \
    -DCURL_DISABLE_PARSEDATE=ON -DCURL_DISABLE_PROGRESS_METER=ON \
    -DCURL_DISABLE_SHUFFLE_DNS=ON -DCURL_DISABLE_SOCKETPAIR=ON \
    -DCMAKE_C_FLAGS="-DCARES_STATICLIB -D__USE_MINGW_ANSI_STDIO=0 $c_size_flags $lto_flags $relative_files" >/dev/null
  quiet cmake --build "$b" -j"$jobs"
  quiet cmake --install "$b"
  rm -rf "$b"; mark_built curl
}

build_zlib() {
  local dir ver; dir=$(fetch_source zlib); ver=$(source_version "$dir" zlib)
  built zlib "$ver" zlib && return
  echo "== zlib $ver for $triplet"
  local b="$src_root/build-$arch-zlib"; rm -rf "$b"; mkdir -p "$b"
  # The mingw zlib that Debian ships is built for speed, with unwind
  # tables and without a section per function. On i686 the linker keeps
  # every function an unwind table names, so all of inflate.c and crc32.c
  # stayed in the executable whatever it called. Built here for size,
  # without unwind tables (no C++ exception passes through it) and linked
  # optimised as a whole with the installer, only what it calls stays.
  # The gz* file interface is left out: the program reads memory and its
  # own files.
  local lto="-flto -ffat-lto-objects"
  local f
  for f in adler32 compress crc32 deflate inffast inflate inftrees trees uncompr zutil; do
    "$cc" $c_size_flags $lto "$relative_files" -DNDEBUG -c "$dir/$f.c" -I"$dir" -o "$b/$f.o"
  done
  rm -f "$prefix/lib/libz.a"
  "$triplet-gcc-ar" rcs "$prefix/lib/libz.a" "$b"/*.o
  cp "$dir/zlib.h" "$dir/zconf.h" "$prefix/include/"
  rm -rf "$b"; mark_built zlib
}

build_zstd() {
  local dir ver; dir=$(fetch_source libzstd); ver=$(source_version "$dir" libzstd)
  built libzstd "$ver" zstd && return
  echo "== libzstd $ver for $triplet"
  local b="$src_root/build-$arch-zstd"; rm -rf "$b"; mkdir -p "$b"
  # The decoder alone, for packages' Zstandard items: no compressor, no
  # dictionary builder, no deprecated interfaces, no decoders of the
  # pre-standard formats, no threads. The decoder itself is built for
  # size: one Huffman decoder (the single-stream table), one sequence
  # decoder (the short-offset one), nothing inlined but what must be,
  # no error texts (the program maps error codes itself) and no assembly
  # (it is for x86_64 System V, not Windows).
  local defs="-DNDEBUG -DZSTD_LEGACY_SUPPORT=0 -DHUF_FORCE_DECOMPRESS_X1 -DZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT"
  defs="$defs -DZSTD_NO_INLINE -DZSTD_STRIP_ERROR_STRINGS -DZSTD_DISABLE_ASM -DDYNAMIC_BMI2=0 -DZSTD_NO_TRACE"
  # Linked optimised as a whole with the installer, as OpenSSL is.
  local lto="-flto -ffat-lto-objects"
  local f
  for f in common/entropy_common common/error_private common/fse_decompress common/xxhash \
           common/zstd_common decompress/huf_decompress decompress/zstd_ddict \
           decompress/zstd_decompress decompress/zstd_decompress_block; do
    "$cc" $c_size_flags $lto "$relative_files" $defs -I"$dir/lib" -I"$dir/lib/common" \
      -c "$dir/lib/$f.c" -o "$b/$(basename "$f").o"
  done
  rm -f "$prefix/lib/libzstd.a"
  "$triplet-gcc-ar" rcs "$prefix/lib/libzstd.a" "$b"/*.o
  cp "$dir/lib/zstd.h" "$dir/lib/zstd_errors.h" "$prefix/include/"
  rm -rf "$b"; mark_built libzstd
}

build_pugixml() {
  local dir ver; dir=$(fetch_source pugixml); ver=$(source_version "$dir" pugixml)
  built pugixml "$ver" pugixml && return
  echo "== pugixml $ver for $triplet"
  local b="$src_root/build-$arch-pugixml"; rm -rf "$b"; mkdir -p "$b"
  # Without the iostream interfaces: they would pull the C++ locale
  # machinery into the executable, and the toolkit parses from memory.
  # Without XPath, which the toolkit never queries, and so without
  # exceptions: the parser reports through its result and calls no code of
  # the program, so no exception ever passes through it and it needs no
  # unwind tables. Its assertions are for its own development; a release
  # build leaves them out, as the libraries built through CMake do.
  # Its one printf (numbers written into a document, which the toolkit never
  # does) is the system's, as libcurl's are; stdio.h comes first, before the
  # C++ runtime's configuration asks for its own printf.
  "$cxx" $c_size_flags -D__USE_MINGW_ANSI_STDIO=0 -include stdio.h "$relative_files" -fno-exceptions -DNDEBUG -DPUGIXML_NO_STL \
    -DPUGIXML_NO_XPATH -DPUGIXML_NO_EXCEPTIONS -c "$dir/src/pugixml.cpp" -o "$b/pugixml.o"
  # Its one strtod (numbers read as floats, which the toolkit never asks
  # for) also goes to the system C library's: in C++ the headers name the
  # runtime's own, whose float conversion is some 20 KB of the executable.
  local c_symbol=""; [ "$arch" = i686 ] && c_symbol=_
  "$triplet-objcopy" --redefine-sym "${c_symbol}__mingw_strtod=${c_symbol}strtod" "$b/pugixml.o"
  "$triplet-ar" rcs "$prefix/lib/libpugixml.a" "$b/pugixml.o"
  cp "$dir/src/pugixml.hpp" "$dir/src/pugiconfig.hpp" "$prefix/include/"
  rm -rf "$b"; mark_built pugixml
}

build_gtest() {
  # Debian's libgtest-dev ships the GoogleTest sources it was built from.
  local ver; ver=$(dpkg-query -W -f='${Version}' libgtest-dev | sed 's/-.*//')
  built googletest "$ver" gtest && return
  echo "== GoogleTest $ver for $triplet"
  local b="$src_root/build-$arch-gtest"; rm -rf "$b"
  cmake -S /usr/src/googletest -B "$b" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=ON \
    -Dgtest_disable_pthreads=OFF 
  quiet cmake --build "$b" -j"$jobs"
  quiet cmake --install "$b"
  rm -rf "$b"; mark_built googletest
}

mkdir -p "$prefix/lib" "$prefix/include"
build_openssl
build_cares
build_curl
build_zlib
build_zstd
build_pugixml
build_gtest
