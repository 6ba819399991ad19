# bash completion for lumasong                              -*- shell-script -*-

_lumasong()
{
    local cur prev words cword
    _init_completion || return

    case $prev in
        --update-display)
            COMPREPLY=($(compgen -W 'all' -- "$cur"))
            return
            ;;
        --reset-display | --remove-display | --ssid | --feed | --scan-seconds)
            # A MAC address, a network name, an address or a number: nothing to offer.
            return
            ;;
    esac

    local commands='--help --version --set-plex-token --list-displays --update-display
        --reset-display --remove-display --check-firmware --setup-display
        --check-for-updates --install-update'
    local command word
    for word in "${words[@]:1:cword-1}"; do
        case " ${commands//$'\n'/ } " in
            *" $word "*) command=$word ;;
        esac
    done

    local options
    case $command in
        --set-plex-token) options='--remove --headless' ;;
        --list-displays) options='--json --headless' ;;
        --setup-display) options='--ssid --feed --scan-seconds --headless' ;;
        '') options="--headless -h -v $commands" ;;
        *) options='--headless' ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
} &&
    complete -F _lumasong lumasong

# ex: filetype=sh
