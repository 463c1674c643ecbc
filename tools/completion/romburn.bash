# Bash completion for the ROMBURN programs (romburn, romburn-sim,
# romburn-info, romburn-mkimage). Installed once per program name in
# share/bash-completion/completions, where bash-completion loads it when one
# of the programs is first completed.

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
                mapfile -t COMPREPLY < <(compgen -f -- "$cur")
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
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
    return 0
}

complete -F _romburn_updater romburn romburn-sim romburn-info
complete -F _romburn_mkimage romburn-mkimage
