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
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=()
        [ "$(id -u)" -eq 0 ] || sudo=(sudo)
        "${sudo[@]}" apt-get update -qq
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
    generate_locales
}

# The translation tests run in these locales; without them they skip.
test_locales=(de_DE.UTF-8 fr_FR.UTF-8)

# generate_locales: enables the test locales in /etc/locale.gen and generates them,
# as root and only when "locale -a" lacks one of them.
generate_locales() {
    local wanted=() name
    for name in "${test_locales[@]}"; do
        # "locale -a" spells them de_DE.utf8.
        locale -a 2>/dev/null | grep -qix "${name%.UTF-8}.utf-\?8" || wanted+=("$name")
    done
    [ ${#wanted[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ] || ! command -v locale-gen >/dev/null; then
        echo "Locales ${wanted[*]} are missing (generated as root with locale-gen); the translation tests will skip." >&2
        return 0
    fi
    echo "Generating locales: ${wanted[*]}"
    for name in "${wanted[@]}"; do
        if grep -q "^# *$name UTF-8\$" /etc/locale.gen; then
            sed -i "s/^# *$name UTF-8\$/$name UTF-8/" /etc/locale.gen
        elif ! grep -q "^$name UTF-8\$" /etc/locale.gen; then
            echo "$name UTF-8" >>/etc/locale.gen
        fi
    done
    locale-gen >/dev/null
}

# configure_and_build DIR [cmake options...]: builds into DIR and installs into DIR/stage,
# the prefix the library is configured for, so the staged tool finds its plug-ins.
# The build's output goes to DIR/build.log, shown only when a step fails.
configure_and_build() {
    local dir=$1
    shift
    mkdir -p "$dir"
    local log="$dir/build.log"
    if ! { cmake -S "$top" -B "$dir" -DCMAKE_INSTALL_PREFIX="$dir/stage" "$@" &&
           cmake --build "$dir" --parallel "$(nproc)" &&
           cmake --install "$dir"; } >"$log" 2>&1; then
        show_build_failure "$dir"
        return 1
    fi
}

# changed_since STAMP: the first file or directory of the source tree (build
# directories and git's own files aside) changed after STAMP was; nothing when none.
# A directory counts, so that an added, removed or renamed file counts too.
changed_since() {
    find "$top" \( -path "$top/build*" -o -path "$top/.git" \) -prune -o -newer "$1" -print -quit
}

# build_when_changed DIR: configure_and_build DIR, unless nothing changed since the
# last build this way succeeded and its install is in place.
build_when_changed() {
    local dir=$1 stamp="$1/.built-stamp"
    if [ -f "$stamp" ] && [ -x "$dir/stage/bin/velmora" ] && [ -z "$(changed_since "$stamp")" ]; then
        return 0
    fi
    mkdir -p "$dir"
    # Stamped with the time the build began: a file changed while it ran counts next time.
    local started="$stamp.new"
    touch "$started"
    configure_and_build "$dir" || return 1
    mv "$started" "$stamp"
}

# configure_and_build_target DIR TARGET [cmake options...]: builds only TARGET and what
# it depends on into DIR, without installing; the output goes to DIR/build.log likewise.
configure_and_build_target() {
    local dir=$1 target=$2
    shift 2
    mkdir -p "$dir"
    if ! { cmake -S "$top" -B "$dir" "$@" &&
           cmake --build "$dir" --parallel "$(nproc)" --target "$target"; } >"$dir/build.log" 2>&1; then
        show_build_failure "$dir"
        return 1
    fi
}

# show_build_failure DIR: the compiler's messages, not the progress lines around them.
show_build_failure() {
    grep -v -E '^\[ *[0-9]+%\] (Building|Linking|Built|Automatic|Generating)|^-- (Up-to-date|Installing)' "$1/build.log" | tail -n 200 >&2
    echo "Build failed in $1; the whole output is in $1/build.log" >&2
}
