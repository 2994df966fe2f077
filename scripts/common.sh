# Shared by scripts/test and scripts/run: installs what is missing, configures and builds.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build"
stage="$build/stage"

install_packages() {
    local wanted missing=()
    mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$top/scripts/debian-packages")
    for package in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build DIR [cmake options...]: builds into DIR and installs into DIR/stage,
# the prefix the library is configured for, so the staged tool finds its plug-ins.
configure_and_build() {
    local dir=$1
    shift
    cmake -S "$top" -B "$dir" -DCMAKE_INSTALL_PREFIX="$dir/stage" "$@" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)"
    cmake --install "$dir" >/dev/null
}
