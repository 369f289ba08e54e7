# fish completion for tovran-vpn. Options go before the command word:
# tovran-vpn stops reading options at the first word without a leading hyphen,
# or after "--". After "connect" comes a node ID; nothing is completed after
# any other command.

# Prints where the command line stands, reading the words before the cursor
# as the program does: options (still reading options), value:NAME (after an
# option that takes a value), command (the next word is the command word),
# arg:WORD (just after command word WORD), or done.
function __tovran_vpn_state
    set -l state options
    set -l words (commandline -opc)
    set -e words[1]
    for word in $words
        switch $state
            case options
                # Compared with `contains` and `string`, never with `switch`:
                # the words may look like options themselves.
                if contains -- $word --
                    set state command
                else if contains -- $word -h --h -help --help
                    set state done
                else if contains -- $word -api --api -email --email -pass --pass -proto --proto
                    set state value:(string replace -r -- '^-+' '' $word)
                else if string match -q -- '-?*' $word
                    # an option with its value after "=", or an unknown one
                else
                    set state arg:(string lower -- $word)
                end
            case 'value:*'
                set state options
            case command
                set state arg:(string lower -- $word)
            case '*'
                set state done
        end
    end
    echo $state
end

# True when the state is one of the arguments.
function __tovran_vpn_in
    contains -- (__tovran_vpn_state) $argv
end

# True when the word being typed starts like a node ID.
function __tovran_vpn_node_prefix
    string match -qr '^(in|sg|de|us|jp|ch)-' -- (commandline -ct)
end

complete -c tovran-vpn -f

# Options, only before the command word.
complete -c tovran-vpn -n '__tovran_vpn_in options' -o api -l api -x -d 'API base URL of the account service'
complete -c tovran-vpn -n '__tovran_vpn_in options' -o email -l email -x -d 'E-mail address for a non-interactive login'
complete -c tovran-vpn -n '__tovran_vpn_in options' -o pass -l pass -x -d 'Password for a non-interactive login'
complete -c tovran-vpn -n '__tovran_vpn_in options' -o proto -l proto -x -a 'wireguard tor_stealth' -d 'Tunnel protocol for connect'
complete -c tovran-vpn -n '__tovran_vpn_in options' -s h -l help -d 'List the options'

# The value after an option written as a separate word.
complete -c tovran-vpn -n '__tovran_vpn_in value:proto' -a wireguard -d 'WireGuard (the default)'
complete -c tovran-vpn -n '__tovran_vpn_in value:proto' -a tor_stealth -d 'Tor stealth'

# Command words.
set -l __tovran_vpn_at_command '__tovran_vpn_in options command'
complete -c tovran-vpn -n $__tovran_vpn_at_command -a login -d 'Sign in and keep the access token'
complete -c tovran-vpn -n $__tovran_vpn_at_command -a logout -d 'Remove the session file'
complete -c tovran-vpn -n $__tovran_vpn_at_command -a 'status whoami profile' -d 'Show the account, plan and subscription'
complete -c tovran-vpn -n $__tovran_vpn_at_command -a 'servers fleet' -d 'List the edge servers'
complete -c tovran-vpn -n $__tovran_vpn_at_command -a connect -d 'Request a tunnel session and hold it until Ctrl+C'
complete -c tovran-vpn -n $__tovran_vpn_at_command -a 'gui web dashboard' -d 'Open the web dashboard'
complete -c tovran-vpn -n $__tovran_vpn_at_command -a help -d 'Show the help screen'
# A node ID is a command word too; offered once its prefix is typed.
complete -c tovran-vpn -n "$__tovran_vpn_at_command; and __tovran_vpn_node_prefix" -a 'in-mum-01 sg-sin-01 de-fra-01 us-nyc-01 jp-tyo-01 ch-zrh-01' -d 'Node ID'

# The node ID after connect.
complete -c tovran-vpn -n '__tovran_vpn_in arg:connect' -a in-mum-01 -d 'India, Mumbai'
complete -c tovran-vpn -n '__tovran_vpn_in arg:connect' -a sg-sin-01 -d 'Singapore'
complete -c tovran-vpn -n '__tovran_vpn_in arg:connect' -a de-fra-01 -d 'Germany, Frankfurt'
complete -c tovran-vpn -n '__tovran_vpn_in arg:connect' -a us-nyc-01 -d 'USA, New York'
complete -c tovran-vpn -n '__tovran_vpn_in arg:connect' -a jp-tyo-01 -d 'Japan, Tokyo'
complete -c tovran-vpn -n '__tovran_vpn_in arg:connect' -a ch-zrh-01 -d 'Switzerland, Zurich'
