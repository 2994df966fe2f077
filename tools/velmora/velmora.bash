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
    --role)
        # The roles as the tool itself lists them when given none it knows.
        local roles
        roles=$(LC_ALL=C "$tool" cover get - --role '' 2>&1 | sed -n 's/.*the roles are: \(.*\)\.$/\1/p' | tr -d ',')
        COMPREPLY=($(compgen -W "$roles" -- "$cur"))
        return ;;
    --files-from)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
        return ;;
    --rating|--comment|--origin-url|--add-tag|--remove-tag|-j|--jobs)
        return ;;
    esac
    case $command in
    extract) options="--json --formatted -p --property --values --text --images -r --recursive -j --jobs --files-from -0 --null --help" ;;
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
        # After the file come name=value pairs: what the file's writers can store.
        local word file=
        for word in "${COMP_WORDS[@]:2:COMP_CWORD-2}"; do
            if [[ $word != -* ]]; then
                file=$word
                break
            fi
        done
        if [[ -n $file && $cur != *=* ]]; then
            compopt -o nospace 2>/dev/null
            # The word as typed: a leading ~/ expanded, nothing else evaluated.
            [[ $file == "~/"* ]] && file=$HOME/${file#"~/"}
            COMPREPLY=($(compgen -W "$(LC_ALL=C "$tool" write --list "$file" 2>/dev/null | cut -f1 | sed 's/$/=/')" -- "$cur"))
            return
        fi ;;
    esac
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _velmora velmora
