#!/usr/bin/env bash
# Installs the Debian packages the build needs, or says how to when not root.
# Sourced by the run, test, bench and fuzz scripts.

DEPS_PACKAGES=(cmake ninja-build clang libclang-rt-14-dev g++ python3 libgtest-dev libgmock-dev
    libbenchmark-dev libjsoncpp-dev libpng-dev libtinyxml2-dev aidl hidl-gen)
# The browser console's HTTP library, found through pkg-config.
DEPS_PACKAGES+=(libcpp-httplib-dev pkgconf)
# The platform checkers kit (scripts/check-device-files) runs on these.
PLATFORM_CHECK_PACKAGES=(python3 git)
# The tool's zsh completion test runs the script in zsh; without it that test skips.
DEPS_PACKAGES+=(zsh)
# Only the console's browser test needs these; without them it skips.
BROWSER_TEST_PACKAGES=(chromium chromium-driver python3-selenium)

ensure_deps() {
    local missing=()
    local p
    for p in "${DEPS_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}" >&2
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
    else
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
}
