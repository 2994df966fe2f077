# bash completion for velmora: commands, their options, property names and files.
_velmora()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local tool=${COMP_WORDS[0]}
    local commands="extract mime user write cover plugins properties help"
    if [[ $COMP_CWORD -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    local command=${COMP_WORDS[1]} options
    case $prev in
    -p|--property)
        COMPREPLY=($(compgen -W "$(LC_ALL=C "$tool" properties 2>/dev/null | cut -f1)" -- "$cur"))
        return ;;
    --images)
        COMPREPLY=($(compgen -d -- "$cur"))
        return ;;
    --rating|--comment|--origin-url|--add-tag|--remove-tag|--role|-j|--jobs)
        return ;;
    esac
    case $command in
    extract) options="--json --formatted -p --property --text --images -r --recursive -j --jobs --help" ;;
    user) options="--add-tag --remove-tag --rating --comment --origin-url --help" ;;
    write) options="--list --help" ;;
    cover) options="--role --help" ;;
    *) options="--help" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case $command in
    help)
        [[ $COMP_CWORD -eq 2 ]] && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return ;;
    plugins|properties)
        return ;;
    cover)
        if [[ $COMP_CWORD -eq 2 ]]; then
            COMPREPLY=($(compgen -W "get set" -- "$cur"))
            return
        fi ;;
    write)
        # After the file come name=value pairs.
        local word have_file=
        for word in "${COMP_WORDS[@]:2:COMP_CWORD-2}"; do
            [[ $word != -* ]] && have_file=1
        done
        if [[ -n $have_file && $cur != *=* ]]; then
            compopt -o nospace 2>/dev/null
            COMPREPLY=($(compgen -W "$(LC_ALL=C "$tool" properties 2>/dev/null | cut -f1 | sed 's/$/=/')" -- "$cur"))
            return
        fi ;;
    esac
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _velmora velmora
