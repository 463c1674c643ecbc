# Bash completion for the ROMBURN programs (romburn, romburn-sim,
# romburn-info, romburn-mkimage, romburn-bootimage). Installed once per program name in
# share/bash-completion/completions, where bash-completion loads it when one
# of the programs is first completed.

# The word as typed, its backslashes and quotes removed ("NEW\ F" is the
# name "NEW F"), so the files are looked up by their names; readline quotes
# what it puts back (complete -o filenames).
_romburn_unquoted() {
    local typed=$1 plain='' quote='' k c
    for ((k = 0; k < ${#typed}; k++)); do
        c=${typed:k:1}
        if [[ $quote == "'" ]]; then
            if [[ $c == "'" ]]; then quote=''; else plain+=$c; fi
        elif [[ $c == "\\" ]]; then
            k=$((k + 1))
            plain+=${typed:k:1}
        elif [[ $c == "'" || $c == '"' ]] && [[ -z $quote || $quote == "$c" ]]; then
            if [[ -z $quote ]]; then quote=$c; else quote=''; fi
        else
            plain+=$c
        fi
    done
    printf '%s' "$plain"
}

# The files whose names begin with the word typed.
_romburn_files() {
    mapfile -t COMPREPLY < <(compgen -f -- "$(_romburn_unquoted "$1")")
}

# The image is opened by its name in the current folder (at most 12
# characters), so the first word completes the files there; the second is
# the drive position's option word.
_romburn_updater() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    case $COMP_CWORD in
        1)
            if [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W '--help -h --version' -- "$cur")
            else
                _romburn_files "$cur"
            fi
            ;;
        2)
            case ${COMP_WORDS[1]} in -h | --help | --version) return 0 ;; esac
            mapfile -t COMPREPLY < <(compgen -W '/PM /PS /SM /SS /PMN /PSN /SMN /SSN' -- "$cur")
            ;;
    esac
    return 0
}

# romburn-mkimage: its long options anywhere, the layout's two words, and the
# output file.
_romburn_mkimage() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    # --layout=WORD: readline splits the word at '=', which then stands alone.
    if [[ $cur == = && $prev == --layout ]]; then
        cur='' prev=--layout
    elif [[ $prev == = && $COMP_CWORD -ge 2 && ${COMP_WORDS[COMP_CWORD - 2]} == --layout ]]; then
        prev=--layout
    fi
    case $prev in
        --layout)
            mapfile -t COMPREPLY < <(compgen -W 'std N' -- "$cur")
            return 0
            ;;
        --size | --drive | --rom-size | --revision | --seed)
            return 0
            ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--size --layout --drive --rom-size --revision --seed --help -h --version' -- "$cur")
    else
        _romburn_files "$cur"
    fi
    return 0
}

# romburn-bootimage: its options anywhere, files for the output, the kernel,
# the program and the images; nothing to offer for --auto's words.
_romburn_bootimage() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    case $prev in
        --auto)
            return 0
            ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--floppy --output -o --auto --kernel --program --help -h --version' -- "$cur")
    else
        _romburn_files "$cur"
    fi
    return 0
}

complete -o filenames -F _romburn_updater romburn romburn-sim romburn-info
complete -o filenames -F _romburn_mkimage romburn-mkimage
complete -o filenames -F _romburn_bootimage romburn-bootimage
