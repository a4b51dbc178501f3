# Shared by scripts/build-windows and scripts/run-tests: what the Windows
# cross-build needs on Debian, and Qt for mingw built from Debian's own
# source packages of the Qt the Linux build uses, once per machine.

WINDOWS_PACKAGES="mingw-w64 wine64 nsis zip dpkg-dev ninja-build perl"
MINGW=x86_64-w64-mingw32
QT_CACHE="${TMC262_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tmc262-driver-setting}"

# windows_packages_missing: prints the packages of WINDOWS_PACKAGES that are
# not installed; ensure_windows_packages installs them as root, otherwise
# prints the line to run and fails (common.sh).
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
windows_packages_missing() {
    missing_packages $WINDOWS_PACKAGES
}
ensure_windows_packages() {
    install_missing $WINDOWS_PACKAGES
}

# source_version BINARY-PACKAGE: "name=version" of the installed package's
# source package, as apt-get source takes it.
source_version() {
    dpkg-query -W -f='${source:Package}=${source:Version}' "$1"
}

# qt_prefix: where Qt for mingw of the installed Qt's version is (or goes).
qt_prefix() {
    local v
    v="$(dpkg-query -W -f='${source:Upstream-Version}' libqt6core6)"
    printf '%s/qt-%s-mingw' "$QT_CACHE" "${v%%+*}"
}

# ensure_deb_src: apt-get source needs deb-src lines for the suites that
# the installed packages come from; adds them beside the deb lines when
# there are none.
ensure_deb_src() {
    local list=/etc/apt/sources.list.d/tmc262-deb-src.sources
    if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return 0
    fi
    if [ "$(id -u)" != 0 ]; then
        echo "apt-get source needs deb-src entries. As root, add them once, e.g.:"
        echo "  sed 's/^Types: deb\$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > $list && apt-get update"
        return 1
    fi
    {
        [ -f /etc/apt/sources.list ] && sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list
        local f
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] && grep -q 'debian' "$f" && sed 's/^Types: deb$/Types: deb-src/' "$f" && echo
        done
    } >"$list.new"
    # one-line lists go to a .list file of their own
    if grep -q '^deb-src ' "$list.new"; then
        grep '^deb-src ' "$list.new" >"${list%.sources}.list"
        grep -v '^deb-src ' "$list.new" >"$list"
        rm -f "$list.new"
    else
        mv "$list.new" "$list"
    fi
    echo "Added deb-src entries: $list"
    apt-get update
}

# QT_CONFIGURE_OPTIONS: qtbase with what the tool and its tests use (Core,
# Gui, Widgets, Test; the windows, offscreen and minimal platforms; the
# Vista style), nothing else. Each feature left out is one that neither
# src/, tests/ nor tools/ use, nor anything they use: a class of a feature
# that is off does not compile (QT_REQUIRE_CONFIG), so the Windows build
# shows at once when one is needed again. What the windows platform plugin
# gives every program stays (accessibility, drag and drop, the clipboard,
# native file dialogs, session management).
QT_CONFIGURE_OPTIONS=(
    -release -shared -nomake examples -nomake tests
    # modules nothing links (Qt Serial Port builds apart, on Core alone)
    -no-feature-sql -no-feature-network -no-feature-dbus -no-feature-printsupport
    -no-feature-concurrent -no-feature-xml -no-opengl
    # image formats nothing reads: the icons are drawn, the pictures PNG
    -no-feature-imageformat_jpeg -no-feature-jpeg -no-feature-gif -no-feature-ico
    -no-feature-imageformat_ppm -no-feature-imageformat_xbm -no-feature-movie -no-feature-picture
    # text formats: the window shows plain text and a little HTML (the
    # tuning dialog's table); the manual is rendered from Markdown on Linux
    -no-feature-textmarkdownreader -no-feature-textmarkdownwriter -no-feature-textodfwriter
    # QPdfWriter, the tray icon, What's This: none used (the undo stack is:
    # the window's history)
    -no-feature-pdf -no-feature-systemtrayicon -no-feature-whatsthis
    # (Style sheets stay: one a person gives, -stylesheet, scales the
    # window's fixed layout with its font. Fusion stays: it is the style of
    # the offscreen platform the tests run on, where the Vista style, the
    # one staged beside the program, would animate every change of a
    # button's state.)
    # widgets and dialogs the window does not show, nor QFileDialog,
    # QMessageBox, QComboBox and QMainWindow in theirs (QToolBar, QTabBar,
    # QTabWidget, QTableView and QInputDialog stay: Widgets' removed_api.cpp
    # and the Vista style use them whatever the features)
    -no-feature-graphicsview -no-feature-mdiarea -no-feature-calendarwidget -no-feature-datetimeedit
    -no-feature-dockwidget -no-feature-toolbox
    -no-feature-wizard -no-feature-commandlinkbutton -no-feature-colordialog -no-feature-fontdialog
    -no-feature-fontcombobox -no-feature-errormessage -no-feature-progressdialog
    -no-feature-progressbar -no-feature-textbrowser -no-feature-syntaxhighlighter -no-feature-listwidget
    -no-feature-tablewidget -no-feature-treewidget -no-feature-columnview
    -no-feature-datawidgetmapper -no-feature-lcdnumber -no-feature-dial -no-feature-splashscreen
    -no-feature-keysequenceedit -no-feature-scroller
    # Core: no time zones but local time and UTC, no calendars but the
    # Gregorian, no shared memory between processes, no proxy models but
    # QFileDialog's and QCompleter's; QtTest's model tester is not used
    -no-feature-timezone -no-feature-jalalicalendar -no-feature-islamiccivilcalendar
    -no-feature-sharedmemory -no-feature-systemsemaphore
    -no-feature-transposeproxymodel -no-feature-concatenatetablesproxymodel
    -no-feature-itemmodeltester
    # Debian's +dfsg source lacks src/3rdparty/wintab
    -no-feature-tabletevent
    # -no-feature-direct2d breaks the link of qwindows.dll
    -no-feature-direct2d1_1
    -qt-zlib -qt-libpng -qt-pcre -qt-freetype -qt-harfbuzz -no-fontconfig
    -qt-host-path /usr
)

# trim_qtbase_source SRC: takes out of Debian's unpacked qtbase what its
# build lists but no feature turns off and nothing here uses: HarfBuzz's
# subsetter (fonts cut down for embedding, which Qt never calls) and the
# device discovery and framebuffer support libraries, which only the Linux
# platforms (eglfs, linuxfb, vnc) link. A source laid out otherwise is
# built whole.
trim_qtbase_source() {
    local harfbuzz="$1/src/3rdparty/harfbuzz-ng/CMakeLists.txt" support="$1/src/platformsupport/CMakeLists.txt"
    if ! grep -q 'src/hb-subset\.cc' "$harfbuzz" || ! grep -q '^add_subdirectory(fbconvenience)$' "$support"; then
        echo "qtbase's source is laid out otherwise than trim_qtbase_source knows: built whole"
        return 0
    fi
    sed -i '/src\/hb-subset[a-z0-9-]*\.cc/d' "$harfbuzz"
    sed -i '/^add_subdirectory(\(devicediscovery\|fbconvenience\))$/d' "$support"
}

# qt_fits PREFIX: whether the Qt for mingw in PREFIX has what these options
# build: its stamp (.complete, written only on success) is there and each
# part it left out (its -no-... options) is left out now too. A Qt built
# with more, as by an earlier list of options, is used as it is: what a
# trimmed list leaves out, nothing here needs, and a rebuild would cost
# every machine the build once more. A stamp without options is of the
# first list, whose every -no-... is still in this one.
qt_fits() {
    local stamp="$1/.complete" option
    [ -f "$stamp" ] || return 1
    while IFS= read -r option; do
        case "$option" in
            -no-*) [[ " ${QT_CONFIGURE_OPTIONS[*]} " == *" $option "* ]] || {
                echo "Qt for mingw in $1 was built with $option, which leaves out what is needed now"
                return 1
            } ;;
        esac
    done <"$stamp"
}

# build_qt_mingw: builds qtbase and qtserialport for mingw into qt_prefix
# unless the one there fits (qt_fits). Jobs: QT_JOBS (default: the
# processors). The build's per-target times stay beside its log
# ($QT_CACHE/qtbase.ninja_log: start, end in ms, target), for the next
# look at what it spends its time on.
build_qt_mingw() {
    local prefix work src base serial jobs="${QT_JOBS:-$(nproc)}"
    prefix="$(qt_prefix)"
    qt_fits "$prefix" && return 0
    ensure_deb_src || return 1
    work="$QT_CACHE/build-qt"
    rm -rf "$work" "$prefix"
    mkdir -p "$work/src"
    base="$(source_version libqt6core6)"
    serial="$(source_version libqt6serialport6)"
    echo "Building Qt for mingw from $base and $serial into $prefix ($jobs jobs)"
    (cd "$work/src" && apt-get source -q "$base" "$serial") || return 1
    src="$(find "$work/src" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)"
    trim_qtbase_source "$src"
    mkdir -p "$work/qtbase"
    (cd "$work/qtbase" &&
        "$src/configure" -prefix "$prefix" "${QT_CONFIGURE_OPTIONS[@]}" -- -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
            -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake &&
        cmake --build . --parallel "$jobs" &&
        cp .ninja_log "$QT_CACHE/qtbase.ninja_log" &&
        cmake --install .) || return 1
    src="$(find "$work/src" -maxdepth 1 -type d -name 'qt6-serialport-*' | head -n1)"
    mkdir -p "$work/qtserialport"
    (cd "$work/qtserialport" &&
        "$prefix/bin/qt-configure-module" "$src" -- -G Ninja &&
        cmake --build . --parallel "$jobs" &&
        cmake --install .) || return 1
    { date -u +%FT%TZ; printf '%s\n' "${QT_CONFIGURE_OPTIONS[@]}"; } >"$prefix/.complete"
    rm -rf "$work"
}

# Wine: the 64-bit loader itself (Debian's `wine` looks for the 32-bit one
# first and warns without it).
WINE=/usr/lib/wine/wine64
[ -x "$WINE" ] || WINE="$(command -v wine64 || true)"

# wine_path DIR: DIR as Windows programs see it under Wine (drive Z: is /).
wine_path() {
    local p="Z:$1"
    printf '%s' "${p//\//\\}"
}

# wine_prefix PREFIX [FROM]: a Wine prefix of its own for the tests, made
# once (without the Mono and Gecko installers, which would ask), or copied
# from the prefix FROM (made first), under a lock: test programs that CTest
# starts side by side make it once between them.
wine_prefix() {
    [ -f "$1/.booted" ] && return 0
    if [ -n "${2:-}" ]; then
        wine_prefix "$2" || return 1
    fi
    mkdir -p "$(dirname "$1")"
    (
        flock 9
        [ -f "$1/.booted" ] && exit 0
        rm -rf "$1" "$1.new"
        if [ -n "${2:-}" ]; then
            # the copy's stamp comes with it: the copy is put in place whole
            cp -a --reflink=auto "$2" "$1.new" && mv "$1.new" "$1"
            exit
        fi
        mkdir -p "$1"
        # stamped only once booted: a prefix that failed to boot is made anew
        WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$WINE" wineboot -i </dev/null >/dev/null 2>&1 9>&- &&
            WINEPREFIX="$1" wineserver -w || {
            echo "Wine's prefix $1 did not boot (WINE=$WINE)"
            exit 1
        }
        touch "$1/.booted"
    ) 9>"$1.lock"
}

# wine_environment PREFIX [QT]: the environment the Windows programs need
# under Wine: the prefix, the DLLs' folders on PATH (those of Qt for mingw,
# QT, by default qt_prefix's, and of the mingw runtime), no debug channels,
# and Qt's variables, which Wine passes to a Windows program only under the
# name WINE<name> (the offscreen platform, and the fonts it finds in
# <Qt>/lib/fonts alone otherwise).
wine_environment() {
    local qt="${2:-$(qt_prefix)}" gcc
    export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINELOADER="$WINE"
    gcc="$(dirname "$("$MINGW-g++-posix" -print-file-name=libstdc++-6.dll)")"
    export WINEPATH="$(wine_path "$qt/bin");$(wine_path "$gcc");$(wine_path "/usr/$MINGW/lib")"
    export WINEQT_QPA_PLATFORM=offscreen
    export WINEQT_QPA_FONTDIR="$(wine_path /usr/share/fonts/truetype/dejavu)"
}

# wine_setup PREFIX: both.
wine_setup() {
    wine_prefix "$1" && wine_environment "$1"
}
