# bash completion for tovran-vpn                           -*- shell-script -*-
#
# Options go before the command word: tovran-vpn stops reading options at the
# first word without a leading hyphen, or after "--". After "connect" comes a
# node ID; nothing is completed after any other command.
# Needs none of the bash-completion package's helper functions.

_tovran_vpn()
{
    local -r commands='login logout status whoami profile servers fleet connect gui web dashboard help'
    local -r nodes='in-mum-01 sg-sin-01 de-fra-01 us-nyc-01 jp-tyo-01 ch-zrh-01'
    local -r options='--api --email --pass --proto --help'
    local -r protocols='wireguard tor_stealth'
    COMPREPLY=()

    # Bash splits words at the characters of COMP_WORDBREAKS ("--proto=x" is
    # "--proto" "=" "x"). Join the pieces that touch each other in COMP_LINE
    # back into the words the program will see.
    local -a words=()
    local line=${COMP_LINE-} cword=0 split=0 gap i w
    for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
        w=${COMP_WORDS[i]}
        gap=1
        if [[ -n ${COMP_LINE-} ]]; then
            gap=0
            while [[ $line == [[:blank:]]* ]]; do
                line=${line:1}
                gap=1
            done
            line=${line#"$w"}
        fi
        if ((i > 1 && !gap)); then
            words[${#words[@]} - 1]+=$w
            ((i == COMP_CWORD)) && split=1
        else
            words+=("$w")
        fi
        ((i == COMP_CWORD)) && cword=$((${#words[@]} - 1))
    done
    local cur=${words[cword]-}

    # Read the words before the cursor as the program reads its command line.
    # state: options (still reading options), value:NAME (the word after an
    # option that takes one), command (the next word is the command word),
    # arg:WORD (just after command word WORD), done (nothing more to offer).
    local state=options
    for ((i = 1; i < cword; i++)); do
        w=${words[i]}
        case $state in
            options)
                case $w in
                    --) state=command ;;
                    -h | --h | -help | --help) state=done ;;
                    -api | --api | -email | --email | -pass | --pass | -proto | --proto)
                        state=value:${w##*-} ;;
                    -?*) ;;
                    *) state=arg:${w,,} ;;
                esac
                ;;
            value:*) state=options ;;
            command) state=arg:${w,,} ;;
            *) state=done ;;
        esac
    done

    case $state in
        options | command)
            if [[ $state == options && $cur == -* ]]; then
                case $cur in
                    -proto=* | --proto=*)
                        COMPREPLY=($(compgen -P "${cur%%=*}=" -W "$protocols" -- "${cur#*=}")) ;;
                    *=*) ;;
                    -[!-]*) # the one-hyphen spelling the user started
                        COMPREPLY=($(compgen -W "${options//--/-}" -- "$cur")) ;;
                    *) COMPREPLY=($(compgen -W "$options" -- "$cur")) ;;
                esac
            else
                COMPREPLY=($(compgen -W "$commands" -- "$cur"))
                # A node ID is a command word too; offered once its prefix is typed.
                case $cur in
                    in-* | sg-* | de-* | us-* | jp-* | ch-*)
                        COMPREPLY+=($(compgen -W "$nodes" -- "$cur")) ;;
                esac
            fi
            ;;
        value:proto)
            COMPREPLY=($(compgen -W "$protocols" -- "$cur"))
            ;;
        arg:connect)
            COMPREPLY=($(compgen -W "$nodes" -- "$cur"))
            ;;
    esac

    # Readline replaces only the last piece of a split word: drop the rest.
    if ((split && ${#COMPREPLY[@]})); then
        local piece=${COMP_WORDS[COMP_CWORD]}
        [[ -z ${piece//[$COMP_WORDBREAKS]/} ]] && piece=
        local prefix=${cur%"$piece"}
        COMPREPLY=("${COMPREPLY[@]#"$prefix"}")
    fi
    return 0
}
complete -F _tovran_vpn tovran-vpn
