#!/usr/bin/env bash
# Cross-builds both programs for Windows x64 with mingw-w64 against a static Qt, and packs them
# into an NSIS installer and a portable zip in build-windows/:
#   scripts/windows.sh          build (the libraries once, into a cache outside the tree)
#   scripts/windows.sh --test   build, then run the test suites under Wine
# The libraries (zlib with minizip, ISA-L, qtbase) come from Debian's own source packages and are
# built into $QINGHE_WINDOWS_CACHE (default ~/.cache/qinghe-merge-windows), one folder per
# version and option set, so a second run starts with the project itself.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
run_tests=0
[ "${1:-}" = "--test" ] && run_tests=1
jobs=$(nproc)
# The programs alone unless the tests are to run.
build_targets="qinghe-merge qinghe-merge-cli"
[ "$run_tests" = 1 ] && build_targets=""
cache=${QINGHE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qinghe-merge-windows}
out=$root/build-windows
host=x86_64-w64-mingw32
cc=$host-gcc-posix
cxx=$host-g++-posix

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

install_packages() {
    local want=(g++-mingw-w64-x86-64-posix wine wine64 nsis nasm dpkg-dev xz-utils zip cmake
                ninja-build pkg-config qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
                python3 python3-xlrd python3-openpyxl fonts-wqy-microhei)
    [ "$run_tests" = 1 ] && want+=(xvfb xauth)
    local missing=() p
    for p in "${want[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        $SUDO apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
            "${missing[@]}"
    fi
}

# apt-get source needs a deb-src entry; the machine's own binary entries say where from.
ensure_deb_src() {
    local lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
    local f
    for f in "${lists[@]}"; do
        [ -f "$f" ] || continue
        if grep -Eq '^[[:space:]]*deb-src[[:space:]]|^Types:.*deb-src' "$f"; then return; fi
    done
    local made=/etc/apt/sources.list.d/qinghe-deb-src
    for f in "${lists[@]}"; do
        [ -f "$f" ] || continue
        # Only the distribution's own entries: those signed with its archive key or in its
        # classic one-line form.
        case "$f" in
        *.sources)
            if grep -q 'debian-archive-keyring' "$f"; then
                sed -E 's/^Types:.*/Types: deb-src/' "$f" | $SUDO tee "$made.sources" >/dev/null
                break
            fi ;;
        *)
            if grep -Eq '^[[:space:]]*deb[[:space:]].*[[:space:]]main' "$f" &&
                grep -Eq 'debian' "$f"; then
                grep -E '^[[:space:]]*deb[[:space:]]' "$f" | sed -E 's/^[[:space:]]*deb /deb-src /' |
                    $SUDO tee "$made.list" >/dev/null
                break
            fi ;;
        esac
    done
    if [ ! -f "$made.sources" ] && [ ! -f "$made.list" ]; then
        echo "no Debian entry in the apt sources to derive a deb-src entry from" >&2
        exit 1
    fi
    echo "Added $(ls "$made".*) for the source packages"
    $SUDO apt-get update -qq
}

# Unpacks Debian's source package $1 into $cache/src/$1 (once) and prints its folder.
fetch_source() {
    local pkg=$1 dir=$cache/src/$1
    if [ ! -f "$dir/.unpacked" ]; then
        rm -rf "$dir" && mkdir -p "$dir"
        (cd "$dir" && apt-get source -qq "$pkg" >&2)
        touch "$dir/.unpacked"
    fi
    find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1
}

# The version without its epoch: folder names and search paths take no ":".
source_version() { dpkg-parsechangelog -l "$1/debian/changelog" -S Version | sed "s/^[0-9]*://"; }

write_toolchain() {
    cat >"$1" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER $cc)
set(CMAKE_CXX_COMPILER $cxx)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH $2 /usr/$host)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

build_zlib() {
    local src ver prefix
    src=$(fetch_source zlib)
    ver=$(source_version "$src")
    prefix=$cache/zlib-$ver
    if [ ! -f "$prefix/.done" ]; then
        echo "Building zlib and minizip $ver"
        rm -rf "$prefix" "$cache/build/zlib" && mkdir -p "$cache/build" "$prefix"
        cp -a "$src" "$cache/build/zlib"
        # The dfsg tarball has no win32/ makefile; zlib is small enough to compile directly.
        local z=$cache/build/zlib obj=() f
        mkdir -p "$prefix/lib" "$prefix/include"
        for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
            inflate inftrees trees uncompr zutil; do
            $cc -O2 -c "$z/$f.c" -o "$z/$f.o"
            obj+=("$z/$f.o")
        done
        $host-ar rcs "$prefix/lib/libz.a" "${obj[@]}"
        cp "$z/zlib.h" "$z/zconf.h" "$prefix/include/"
        local mz=$cache/build/zlib/contrib/minizip
        obj=()
        mkdir -p "$prefix/include/minizip"
        for f in ioapi unzip zip iowin32; do
            $cc -O2 -I"$prefix/include" -c "$mz/$f.c" -o "$mz/$f.o"
            obj+=("$mz/$f.o")
        done
        $host-ar rcs "$prefix/lib/libminizip.a" "${obj[@]}"
        cp "$mz"/{ioapi,unzip,zip,iowin32,crypt}.h "$prefix/include/minizip/"
        mkdir -p "$prefix/lib/pkgconfig"
        cat >"$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
Name: zlib
Description: zlib compression library
Version: ${ver%%.dfsg*}
Libs: -L\${prefix}/lib -lz
Cflags: -I\${prefix}/include
EOF
        cat >"$prefix/lib/pkgconfig/minizip.pc" <<EOF
prefix=$prefix
Name: minizip
Description: Minizip zip file manipulation library
Version: ${ver%%.dfsg*}
Requires: zlib
Libs: -L\${prefix}/lib -lminizip
Cflags: -I\${prefix}/include
EOF
        touch "$prefix/.done"
    fi
    zlib_prefix=$prefix
}

build_isal() {
    local src ver prefix
    src=$(fetch_source libisal)
    ver=$(source_version "$src")
    prefix=$cache/isa-l-$ver
    if [ ! -f "$prefix/.done" ]; then
        echo "Building ISA-L $ver"
        rm -rf "$prefix" "$cache/build/isa-l" && mkdir -p "$cache/build" "$prefix/lib" "$prefix/include"
        cp -a "$src" "$cache/build/isa-l"
        (cd "$cache/build/isa-l" &&
            make -s -j"$jobs" -f Makefile.unx arch=mingw CC=$cc AS=nasm AR=$host-ar \
                lib >/dev/null)
        cp "$cache/build/isa-l/bin/isa-l.a" "$prefix/lib/libisal.a"
        mkdir -p "$prefix/include/isa-l"
        cp "$cache/build/isa-l"/include/*.h "$prefix/include/isa-l/"
        cp "$cache/build/isa-l/isa-l.h" "$prefix/include/" 2>/dev/null || true
        mkdir -p "$prefix/lib/pkgconfig"
        cat >"$prefix/lib/pkgconfig/libisal.pc" <<EOF
prefix=$prefix
Name: libisal
Description: Library for storage systems
Version: ${ver%%-*}
Libs: -L\${prefix}/lib -lisal
Cflags: -I\${prefix}/include
EOF
        touch "$prefix/.done"
    fi
    isal_prefix=$prefix
}

# Qt's configuration: what this project uses, statically, with the C++ runtime inside the exe.
# Debian's dfsg source has no wintab headers, hence no tablet events.
qt_options=(-release -static -static-runtime -xplatform win32-g++ -qt-host-path /usr
            -no-opengl -no-dbus -no-icu -no-feature-sql -no-feature-network
            -no-feature-concurrent -no-feature-xml -no-feature-printsupport
            -no-feature-tabletevent -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz
            -qt-pcre -nomake examples -nomake tests)

build_qt() {
    local src ver key prefix bld
    src=$(fetch_source qt6-base)
    ver=$(source_version "$src")
    case "$ver" in 6.4.2*) ;; *) echo "expected Qt 6.4.2, the source package is $ver" >&2; exit 1 ;; esac
    key=$(printf '%s\n' "$ver" "$cxx" "${qt_options[@]}" | sha256sum | cut -c1-12)
    prefix=$cache/qt-$ver-$key
    if [ ! -f "$prefix/.done" ]; then
        echo "Building static Qt $ver for Windows into $prefix (takes a while)"
        bld=$cache/build/qt-$key
        rm -rf "$prefix" "$bld" && mkdir -p "$bld"
        write_toolchain "$bld/toolchain.cmake" "$prefix"
        (cd "$bld" && "$src/configure" -prefix "$prefix" "${qt_options[@]}" -- \
            -DCMAKE_TOOLCHAIN_FILE="$bld/toolchain.cmake" \
            -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$bld/configure.log" 2>&1 ||
            { tail -40 "$bld/configure.log"; exit 1; })
        (cd "$bld" && cmake --build . --parallel "$jobs" >"$bld/build.log" 2>&1 ||
            { tail -40 "$bld/build.log"; exit 1; })
        (cd "$bld" && cmake --install . >/dev/null)
        touch "$prefix/.done"
        rm -rf "$bld"
    fi
    qt_prefix=$prefix
}

# The project against those libraries, linked statically: the two programs need nothing
# beside them but qt.conf and Qt's Chinese texts.
build_project() {
    write_toolchain "$out/toolchain.cmake" "$qt_prefix;$zlib_prefix;$isal_prefix"
    PKG_CONFIG_LIBDIR="$zlib_prefix/lib/pkgconfig:$isal_prefix/lib/pkgconfig" \
    PKG_CONFIG_SYSROOT_DIR="" \
        cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$out/toolchain.cmake" -DCMAKE_PREFIX_PATH="$qt_prefix" \
            -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
            -DCMAKE_AUTORCC_OPTIONS=--no-zstd \
            -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" \
            -DCMAKE_EXE_LINKER_FLAGS="-static -static-libgcc -static-libstdc++" >/dev/null
    PKG_CONFIG_LIBDIR="$zlib_prefix/lib/pkgconfig:$isal_prefix/lib/pkgconfig" \
        cmake --build "$out" --parallel "$jobs" ${build_targets:+--target $build_targets}
}

# The portable zip and the installer, from one staged folder.
package() {
    local version stage name
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
    name=qinghe-merge-$version
    stage=$out/stage/$name
    rm -rf "$out/stage" && mkdir -p "$stage/translations"
    $host-strip -o "$stage/qinghe-merge.exe" "$out/qinghe-merge.exe"
    $host-strip -o "$stage/qinghe-merge-cli.exe" "$out/qinghe-merge-cli.exe"
    cp "$root/app/package/windows/qt.conf" "$stage/"
    cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$stage/translations/"
    # Every time stamp the release's, so the same build packs into the same bytes.
    local epoch
    epoch=${SOURCE_DATE_EPOCH:-$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$root/app/package/changelog" | head -n 1)" +%s)}
    find "$out/stage" -exec touch -h -d "@$epoch" {} +
    rm -f "$out/$name-windows-x64.zip"
    (cd "$out/stage" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$out/$name-windows-x64.zip")
    makensis -V2 -DVERSION="$version" -DSOURCE="$stage" -DOUTFILE="$out/$name-setup.exe" \
        "$root/app/package/windows/installer.nsi"
    ls -l "$out/$name-setup.exe" "$out/$name-windows-x64.zip"
}

# The command-line tool of both systems on every workbook of tests/data: the first two sheets
# as table one and two, keyed by their first fields. What each says, its exit status and the cells of
# what it saved (read by openpyxl on this machine) must be the same.
compare_with_linux() {
    local linux=$root/build/qinghe-merge-cli windows=$out/qinghe-merge-cli.exe
    # Built every time: a Linux build left from older sources would make the two differ.
    "$root/scripts/build.sh" >/dev/null
    local work checked=0 differ=0 saved=0 book
    work=$(mktemp -d)
    while IFS= read -r book; do
        local sheets first second
        sheets=$("$linux" sheets "$book" 2>/dev/null) || sheets=""
        first=$(printf '%s\n' "$sheets" | sed -n 1p)
        second=$(printf '%s\n' "$sheets" | sed -n 2p)
        [ -n "$second" ] || second=$first
        [ -n "$first" ] || first='Sheet1$'
        # Keyed by each sheet's first field, every field ticked, so that a workbook that can be
        # merged is, whatever its field names.
        local args=(both "$book" --first "$first" --second "$second") field n=0
        local -A firstFields=()
        # A name past a thousand characters stays out: a Windows command line holds 32,767.
        while IFS= read -r field; do
            [ "${#field}" -le 1000 ] || continue
            [ "$n" = 0 ] && args+=(--key "$field")
            args+=(--tick "$first:$field")
            firstFields[$field]=1
            n=$((n + 1))
        done < <("$linux" fields "$book" "$first" 2>/dev/null)
        n=0
        while IFS= read -r field; do
            [ "${#field}" -le 1000 ] || continue
            [ "$n" = 0 ] && args+=(--second-key "$field")
            # A field of the same name in both would be refused, as the tool says.
            [ "$second" = "$first" ] || [ -n "${firstFields[$field]:-}" ] ||
                args+=(--tick "$second:$field")
            n=$((n + 1))
        done < <("$linux" fields "$book" "$second" 2>/dev/null)
        local side status
        for side in linux windows; do
            rm -f "$work/$side.xlsx"
            status=0
            if [ "$side" = linux ]; then
                "$linux" "${args[@]}" --output "$work/$side.xlsx" >"$work/$side.out" 2>"$work/$side.err" || status=$?
            else
                "$root/scripts/wine-run.sh" "$windows" "${args[@]}" --output "$work/$side.xlsx" \
                    >"$work/$side.out" 2>"$work/$side.err" || status=$?
                # Windows names the same files with its own separators.
                sed -i 's|\\|/|g' "$work/$side.out" "$work/$side.err"
            fi
            echo "$status" >>"$work/$side.out"
            if [ -f "$work/$side.xlsx" ]; then
                /usr/bin/python3 "$root/scripts/xlsx_dump.py" "$work/$side.xlsx" >"$work/$side.cells" 2>&1 || true
            else
                echo "no file" >"$work/$side.cells"
            fi
        done
        checked=$((checked + 1))
        if [ -f "$work/linux.xlsx" ]; then saved=$((saved + 1)); fi
        local what
        for what in out err cells; do
            if ! cmp -s "$work/linux.$what" "$work/windows.$what"; then
                echo "DIFFERS ($what): ${book#"$root"/}"
                diff "$work/linux.$what" "$work/windows.$what" | head -5 | cut -c1-300
                differ=$((differ + 1))
                break
            fi
        done
    done < <(find "$root/tests/data" -type f \( -name '*.xls' -o -name '*.xlsx' -o -name '*.xlsm' \) | LC_ALL=C sort)
    rm -rf "$work"
    echo "both on $checked workbooks ($saved saved a workbook, the others were refused):" \
        "$((checked - differ)) the same on Linux and Windows, $differ differ"
    [ "$differ" -eq 0 ]
}

# The installer as a user runs it, silently: the programs where it says, the installed tool
# working, and after the uninstaller nothing of it left.
check_installer() {
    local version setup prefix dir
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
    setup=$out/qinghe-merge-$version-setup.exe
    prefix=${QINGHE_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/qinghe-merge-windows/wine}
    dir="$prefix/drive_c/Program Files/QingheMerge"
    "$root/scripts/wine-run.sh" "$setup" /S
    WINEPREFIX=$prefix wineserver -w # the registry is on disk once the server has ended
    for file in qinghe-merge.exe qinghe-merge-cli.exe qt.conf translations/qtbase_zh_CN.qm uninstall.exe; do
        [ -f "$dir/$file" ] || { echo "the installer did not install $file" >&2; return 1; }
    done
    [ "$("$root/scripts/wine-run.sh" "$dir/qinghe-merge-cli.exe" --version)" = "qinghe-merge-cli $version" ] ||
        { echo "the installed tool does not run" >&2; return 1; }
    grep -q 'QingheMerge.Workbook' "$prefix/system.reg" || { echo "no Open with entry" >&2; return 1; }
    find "$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu" -name '*.lnk' | grep -q . ||
        { echo "no Start menu entry" >&2; return 1; }
    # The uninstaller copies itself away and returns at once; its copy does the work.
    "$root/scripts/wine-run.sh" "$dir/uninstall.exe" /S
    WINEPREFIX=$prefix wineserver -w
    [ ! -e "$dir" ] || { echo "the uninstaller left $(ls -R "$dir")" >&2; return 1; }
    if grep -q 'QingheMerge' "$prefix/system.reg"; then
        echo "the uninstaller left registry entries" >&2
        return 1
    fi
    echo "installer: installed, ran, uninstalled without a trace"
}

install_packages
ensure_deb_src
mkdir -p "$cache"
build_zlib
build_isal
build_qt
echo "libraries: $zlib_prefix $isal_prefix $qt_prefix"
mkdir -p "$out"
build_project
package
if [ "$run_tests" = 1 ]; then
    # The engine and command-line suites. Left out: the window suites (under Wine the windows
    # draw through its X11 driver, not offscreen; the smoke test below tries them); the
    # suites that read their results with the Python oracles, a Linux program a Windows
    # process under Wine cannot start (xlrd_oracle, xlsxroundtrip, cli_merge, differences,
    # matchtotals, xlsxreader; the cells are compared across systems below instead); those
    # that expect "/" in the paths of messages, which Windows shows with "\" (cli_headers);
    # and workbookfile, whose replacing a file that is open for reading Windows refuses.
    left_out='^tst_(gui_.*|xlrd_oracle|xlsxroundtrip|cli_merge|differences|matchtotals|xlsxreader|cli_headers|workbookfile)$'
    status=0
    ctest --test-dir "$out" --output-on-failure --parallel "$jobs" --timeout 900 -E "$left_out" ||
        status=1
    compare_with_linux || status=1
    check_installer || status=1
    exit "$status"
fi
