# Shared by the two set-up commands: installs what a fresh Debian 12 machine
# lacks to build the tool, and builds it.

# help2man makes the manual pages from the programs' --help.
PACKAGES="g++ make cmake qt6-base-dev qt6-serialport-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core fonts-dejavu-extra help2man"
# What only the test command needs: the display test (Xvfb, xdotool,
# ImageMagick's import), the desktop entry and metainfo validators,
# cpack's Debian package with its dependencies from dpkg-shlibdeps, Debian's
# package checker, and the checks of the settings files' MIME type.
TEST_PACKAGES="xvfb xdotool imagemagick desktop-file-utils appstream dpkg-dev file lintian shared-mime-info libxml2-utils"

# missing_packages PACKAGE...: prints those of the packages that are not
# installed, each after a blank.
missing_packages() {
    local p missing=""
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    printf '%s' "$missing"
}

# install_missing PACKAGE...: installs those that are missing as root;
# otherwise prints the line to run and fails.
install_missing() {
    local missing
    missing="$(missing_packages "$@")"
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" = 0 ]; then
        echo "Installing:$missing"
        apt-get update
        DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
    else
        echo "Missing packages. Run this once, then start again:"
        echo "  sudo apt-get update && sudo apt-get install -y$missing"
        return 1
    fi
}

ensure_packages() {
    install_missing $PACKAGES || exit 1
}

# build DIR [cmake --build options, such as --target NAME...]: configures
# DIR as a RelWithDebInfo tree and builds it (everything by default).
build() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$dir" -j"$(nproc)" "$@"
}
