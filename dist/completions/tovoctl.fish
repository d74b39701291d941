# fish completion for tovoctl

set -l verbs status on off schedule run agents connect disconnect help
set -l agents claude-code codex cursor pi gemini opencode copilot qwen kilo

complete -c tovoctl -f
complete -c tovoctl -s h -l help -d 'Show help'
complete -c tovoctl -n "not __fish_seen_subcommand_from $verbs" -a status -d 'Show what keeps the computer awake'
complete -c tovoctl -n "not __fish_seen_subcommand_from $verbs" -a on -d 'Keep the computer awake until turned off'
complete -c tovoctl -n "not __fish_seen_subcommand_from $verbs" -a off -d 'Stop keeping the computer awake'
complete -c tovoctl -n "not __fish_seen_subcommand_from $verbs" -a schedule -d 'Change the weekly schedule'
complete -c tovoctl -n "not __fish_seen_subcommand_from $verbs" -a run -d 'Keep awake while a command runs'
complete -c tovoctl -n "not __fish_seen_subcommand_from $verbs" -a agents -d 'List the coding agents'
complete -c tovoctl -n "not __fish_seen_subcommand_from $verbs" -a connect -d 'Connect an agent'
complete -c tovoctl -n "not __fish_seen_subcommand_from $verbs" -a disconnect -d 'Disconnect an agent'
complete -c tovoctl -n "not __fish_seen_subcommand_from $verbs" -a help -d 'Show the verbs'

complete -c tovoctl -n '__fish_seen_subcommand_from status agents' -l json -d 'Print the JSON document'
complete -c tovoctl -n '__fish_seen_subcommand_from connect disconnect' -a "$agents"
complete -c tovoctl -n '__fish_seen_subcommand_from schedule' -l enable -d 'Turn the schedule on'
complete -c tovoctl -n '__fish_seen_subcommand_from schedule' -l disable -d 'Turn the schedule off'
complete -c tovoctl -n '__fish_seen_subcommand_from schedule' -l days -x -a 'mon tue wed thu fri sat sun mon-fri sat,sun' -d 'Days, like mon-fri'
complete -c tovoctl -n '__fish_seen_subcommand_from schedule' -l from -x -d 'Start time, like 09:00'
complete -c tovoctl -n '__fish_seen_subcommand_from schedule' -l to -x -d 'End time, like 18:00'
complete -c tovoctl -n '__fish_seen_subcommand_from run' -F -a '(__fish_complete_subcommand --fcs-skip=2)'
