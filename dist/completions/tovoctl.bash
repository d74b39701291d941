# bash completion for tovoctl

_tovoctl() {
    local cur prev words cword
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD

    local verbs="status on off schedule run agents connect disconnect help"
    local agents="claude-code codex cursor pi gemini opencode copilot qwen kilo"
    local days="mon tue wed thu fri sat sun mon-fri sat,sun"

    if (( cword == 1 )); then
        COMPREPLY=($(compgen -W "$verbs --help" -- "$cur"))
        return
    fi

    local verb=${words[1]}
    case $verb in
    status|agents)
        COMPREPLY=($(compgen -W "--json --help" -- "$cur"))
        ;;
    on|off)
        COMPREPLY=($(compgen -W "--help" -- "$cur"))
        ;;
    connect|disconnect)
        (( cword == 2 )) && COMPREPLY=($(compgen -W "$agents --help" -- "$cur"))
        ;;
    schedule)
        case $prev in
        --days) COMPREPLY=($(compgen -W "$days" -- "$cur")) ;;
        --from|--to) COMPREPLY=($(compgen -W "00:00 09:00 18:00 24:00" -- "$cur")) ;;
        *) COMPREPLY=($(compgen -W "--enable --disable --days --from --to --help" -- "$cur")) ;;
        esac
        ;;
    run)
        # After "run --" the rest is a command line of its own.
        local at
        for ((at = 2; at < cword; at++)); do
            if [[ ${words[at]} == -- ]]; then
                COMPREPLY=($(compgen -c -- "$cur"))
                return
            fi
        done
        if (( cword == 2 )); then
            COMPREPLY=($(compgen -W "-- --help" -- "$cur") $(compgen -c -- "$cur"))
        else
            COMPREPLY=($(compgen -c -- "$cur"))
        fi
        ;;
    esac
}

complete -F _tovoctl tovoctl
