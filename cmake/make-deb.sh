#!/usr/bin/env bash
# Makes the Debian package: a build of its own with Debian's hardening flags, staged with
# `cmake --install`, the manual pages and the changelog gzipped, the documentation Debian asks
# for, then dpkg-deb. Reproducible: every time stamp is SOURCE_DATE_EPOCH (else the time of the
# last commit), the build folders' paths are mapped out of the programs, and dpkg-deb writes
# owners as root and entries in name order, so two builds of one tree give the same bytes.
#
#   cmake/make-deb.sh BUILD [REVISION [JOBS]]     the package lands in BUILD/quillmar_*.deb
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
revision=${2:-1}
jobs=${3:-2}

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null ||
                      stat -c %Y "$source_dir/CMakeLists.txt")
fi
export SOURCE_DATE_EPOCH

# The flags every Debian package is built with, all hardening on (bindnow and PIE included).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
prefix_maps="-ffile-prefix-map=$source_dir=. -ffile-prefix-map=$build=."

cmake -S "$source_dir" -B "$build/cmake" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUILLMAR_PACKAGE_BUILD=ON -DQUILLMAR_TESTS=OFF -DQUILLMAR_BENCH=OFF -DCMAKE_INSTALL_BINDIR=games \
  -DCMAKE_CXX_FLAGS="$cppflags $cxxflags $prefix_maps" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >"$build/configure.log" ||
  { cat "$build/configure.log" >&2; exit 1; }
echo "make-deb: building in $build/cmake (the compiler's output in $build/build.log)" >&2
cmake --build "$build/cmake" -j"$jobs" --target quillmar_play >"$build/build.log" 2>&1 ||
  { tail -n 40 "$build/build.log" >&2; exit 1; }

root=$build/root
rm -rf "$root"
DESTDIR=$root cmake --install "$build/cmake" >/dev/null
doc=$root/usr/share/doc/quillmar
mkdir -p "$doc"

# The programs without their symbols and the compiler's notes, as dh_strip leaves them.
programs=()
for program in "$root"/usr/games/*; do
  if file -b "$program" | grep -q '^ELF'; then
    strip --remove-section=.comment --remove-section=.note --strip-unneeded "$program"
    programs+=("$program")
  fi
done

# Manual pages and the changelog compressed with the most compression and no name or time in the
# gzip header.
find "$root/usr/share/man" -type f ! -name '*.gz' -exec gzip -9n {} +
version=$(sed -n 's/^project(quillmar VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
full_version=$version-$revision
changelog_date=$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")
sed -e "s/@VERSION@/$full_version/" -e "s/@DATE@/$changelog_date/" \
  "$source_dir/cmake/debian/changelog" | gzip -9n >"$doc/changelog.Debian.gz"
cp "$source_dir/cmake/debian/copyright" "$doc/copyright"
mkdir -p "$root/usr/share/lintian/overrides"
cp "$source_dir/cmake/debian/lintian-overrides" "$root/usr/share/lintian/overrides/quillmar"

# Modes as Debian wants them whatever the umask of the build was.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root"/usr/games/*

# The control file: the libraries the programs link, read off them; and console-data for the
# window's font, which the game reads at run time.
mkdir -p "$root/DEBIAN" "$build/shlibs/debian"
printf 'Source: quillmar\n\nPackage: quillmar\nArchitecture: any\n' >"$build/shlibs/debian/control"
depends=$(cd "$build/shlibs" &&
          dpkg-shlibdeps -O "${programs[@]}" |
          sed -n 's/^shlibs:Depends=//p')
depends="${depends:+$depends, }console-data"
installed_size=$(du -sk --apparent-size "$root/usr" | cut -f1)
sed -e "s/%DEB_REVISION%/$revision/" -e "s/%DEPENDS%/$depends/" \
  -e "s/%INSTALLED_SIZE%/$installed_size/" "$build/cmake/debian/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
architecture=$(sed -n 's/^Architecture: //p' "$root/DEBIAN/control")
deb=$build/quillmar_${full_version}_$architecture.deb
rm -f "$build"/quillmar_*.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
